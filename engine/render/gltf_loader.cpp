/*
 * Parses a glTF or GLB file with tinygltf and turns it into a tree of engine nodes whose root goes
 * to the caller. Control starts in load_gltf, which sizes the tables of Builder, records node
 * parents and calls build_skeletons before any build_node, because building a node consults the
 * joint tables. Textures, materials and meshes are made on first use and cached by their glTF
 * index, so nodes that share a mesh share one object. Once the plain nodes exist, skeletons are
 * hung in the tree, skinned meshes are moved under them, and objects carried by joints are built
 * on bone attachments.
 */
#include "engine/render/gltf_loader.h"

#include "engine/io/files.h"

#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/skinned_mesh_instance_3d.h"

#include <tiny_gltf.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace eng {

namespace {

// glTF colour factors and vertex colours are linear, while the engine colours filled here are sRGB
// encoded. Input is clamped first, so values above 1 come out as 1. The small linear segment
// covers near-black; above it the power curve applies, for example 0.5 becomes about 0.735.
float linear_to_srgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// An accessor as floats, `comps` per element (normalised integers mapped to 0..1 or -1..1
// when the accessor says so; plain integers such as joint indices kept as numbers).
std::vector<float> read_accessor(const tinygltf::Model& m, int index, int comps) {
    // An empty result is the failure signal for a missing accessor, a bad index or data that does
    // not fit. On success the size is exactly count times comps, and callers compare against that
    // to decide whether to use the stream.
    std::vector<float> out;
    if (index < 0 || index >= (int)m.accessors.size()) return out;
    const tinygltf::Accessor& a = m.accessors[index];
    int have = tinygltf::GetNumComponentsInType(a.type);
    if (have <= 0 || a.bufferView < 0 || a.bufferView >= (int)m.bufferViews.size()) return out;
    const tinygltf::BufferView& bv = m.bufferViews[a.bufferView];
    if (bv.buffer < 0 || bv.buffer >= (int)m.buffers.size()) return out;
    const std::vector<unsigned char>& data = m.buffers[bv.buffer].data;
    int csize = tinygltf::GetComponentSizeInBytes(a.componentType);
    if (csize <= 0) return out;
    // A byteStride of zero means tightly packed elements, so three floats advance by 12 bytes. A
    // nonzero stride steps over interleaved attributes.
    size_t stride = bv.byteStride ? bv.byteStride : size_t(csize * have);
    size_t base = bv.byteOffset + a.byteOffset;
    // The last element needs just its own bytes, not a full stride: 3 elements of 12 bytes at
    // stride 16 end at 2 * 16 + 12 = 44 past base. The zero count is tested first because count -
    // 1 would wrap around.
    if (a.count == 0 || base + stride * (a.count - 1) + size_t(csize * have) > data.size()) return out;
    // Components the accessor lacks stay 0, and the loop below drops those beyond comps. A
    // three-component colour read as four therefore has 0 in its last place, which mesh() replaces
    // with full alpha.
    out.assign(a.count * comps, 0.0f);
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* e = data.data() + base + stride * i;
        for (int c = 0; c < std::min(have, comps); ++c) {
            const unsigned char* p = e + c * csize;
            float v = 0.0f;
            switch (a.componentType) {
                // memcpy is used for multi-byte values because the byte buffer gives no alignment
                // guarantee for p.
                case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&v, p, 4); break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = a.normalized ? *p / 255.0f : *p; break;
                // Signed bytes reach -128, and -128 / 127 is slightly below -1, hence the clamp.
                // The signed short case does the same.
                case TINYGLTF_COMPONENT_TYPE_BYTE: v = a.normalized ? std::max(*(const int8_t*)p / 127.0f, -1.0f) : *(const int8_t*)p; break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t u;
                    std::memcpy(&u, p, 2);
                    v = a.normalized ? u / 65535.0f : u;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_SHORT: {
                    int16_t u;
                    std::memcpy(&u, p, 2);
                    v = a.normalized ? std::max(u / 32767.0f, -1.0f) : u;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                    uint32_t u;
                    std::memcpy(&u, p, 4);
                    v = (float)u;
                    break;
                }
                default: break;
            }
            out[i * comps + c] = v;
        }
    }
    return out;
}

// A full matrix takes precedence over separate translation, rotation and scale. Parts that are
// absent keep their identity values, so a node with none of them gets the identity transform.
Transform3D node_transform(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        Mat4 m;
        // glTF matrices are column-major and the matrix is indexed column first, so element 12,
        // the x translation, lands in m[3][0].
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = (float)n.matrix[i];
        return Transform3D::from_mat4(m);
    }
    Vec3 t(0.0f), s(1.0f);
    Quat q(1, 0, 0, 0);
    if (n.translation.size() == 3) t = Vec3(n.translation[0], n.translation[1], n.translation[2]);
    if (n.scale.size() == 3) s = Vec3(n.scale[0], n.scale[1], n.scale[2]);
    // glTF stores quaternions as x, y, z, w but the constructor takes w first. Normalising keeps a
    // slightly off-length rotation from adding scale.
    if (n.rotation.size() == 4) q = glm::normalize(Quat((float)n.rotation[3], (float)n.rotation[0], (float)n.rotation[1], (float)n.rotation[2]));
    Mat3 r = glm::mat3_cast(q);
    // Scaling the columns of the rotation equals rotation times scale, so a point is scaled along
    // the node's own axes before it is turned.
    return {Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z), t};
}

// Conversion state for one model. It keeps a reference, so the model must outlive it, and
// load_gltf must size the three caches and parent before other methods index them.
struct Builder {
    const tinygltf::Model& m;
    // In these three caches the position is the glTF index and a null entry means not built yet.
    std::vector<Ref<Texture2D>> textures;
    std::vector<Ref<Material>> materials;
    std::vector<Ref<ArrayMesh>> meshes;
    std::vector<int> parent;           // glTF node -> parent node, -1 at a root
    std::vector<int> joint_skeleton;   // glTF node -> index into skeletons, -1 when no joint
    std::vector<int> joint_bone;       // glTF node -> bone index in its skeleton
    struct Skel {
        // Allocated in build_skeletons and held as a plain pointer until load_gltf adds it to the
        // tree.
        Skeleton3D* node = nullptr;
        int host = -1;  // glTF node the skeleton hangs under (-1: the scene root)
    };
    std::vector<Skel> skeletons;
    std::vector<int> skin_skeleton;    // skin -> skeleton

    explicit Builder(const tinygltf::Model& model) : m(model) {}

    // Gives null for a bad index or an image that cannot be converted, and the material then
    // simply has no albedo texture. A failure is not cached, so the next request tries again.
    Ref<Texture2D> texture(int index) {
        if (index < 0 || index >= (int)m.textures.size()) return nullptr;
        if (textures[index]) return textures[index];
        int src = m.textures[index].source;
        if (src < 0 || src >= (int)m.images.size()) return nullptr;
        const tinygltf::Image& im = m.images[src];
        Ref<Image> img;
        if (!im.image.empty() && im.width > 0 && im.height > 0 && im.bits == 8 && im.component >= 1 && im.component <= 4) {
            // Prefilled with 255 so that pixels from images without an alpha channel end up
            // opaque.
            std::vector<uint8_t> rgba(size_t(im.width) * im.height * 4, 255);
            for (size_t i = 0; i < size_t(im.width) * im.height; ++i)
                for (int c = 0; c < 4; ++c) {
                    // Maps each RGBA channel to its source channel. With one or two channels, red,
                    // green and blue all read channel 0 and alpha reads channel 1; with one
                    // channel that is out of range, so the 255 stays. With three channels, alpha
                    // asks for channel 3 and is likewise left at 255.
                    int from = im.component >= 3 ? c : (c < 3 ? 0 : 1);
                    if (from < im.component) rgba[i * 4 + c] = im.image[i * im.component + from];
                }
            img = Image::from_rgba8(im.width, im.height, rgba.data());
        }
        if (!img) return nullptr;
        // Mipmaps are added to the image before the texture is created from it.
        img->generate_mipmaps();
        auto t = ImageTexture::create_from_image(img);
        textures[index] = t;
        return t;
    }

    // A primitive without a material carries index -1 and gets null here, which mesh() passes on
    // with the surface.
    Ref<Material> material(int index) {
        if (index < 0 || index >= (int)m.materials.size()) return nullptr;
        if (materials[index]) return materials[index];
        const tinygltf::Material& g = m.materials[index];
        auto mat = std::make_shared<StandardMaterial3D>();
        mat->resource_name = g.name;
        const auto& pbr = g.pbrMetallicRoughness;
        // The fourth value is alpha, not a colour, so it skips the sRGB conversion.
        if (pbr.baseColorFactor.size() == 4)
            mat->albedo_color = Color(linear_to_srgb((float)pbr.baseColorFactor[0]), linear_to_srgb((float)pbr.baseColorFactor[1]),
                                      linear_to_srgb((float)pbr.baseColorFactor[2]), (float)pbr.baseColorFactor[3]);
        mat->albedo_texture = texture(pbr.baseColorTexture.index);
        mat->metallic = (float)pbr.metallicFactor;
        mat->roughness = (float)pbr.roughnessFactor;
        // The glTF default for this factor is black, so emission is switched on just when some
        // channel is above zero.
        if (g.emissiveFactor.size() == 3 && (g.emissiveFactor[0] > 0 || g.emissiveFactor[1] > 0 || g.emissiveFactor[2] > 0)) {
            mat->emission_enabled = true;
            mat->emission = Color(linear_to_srgb((float)g.emissiveFactor[0]), linear_to_srgb((float)g.emissiveFactor[1]),
                                  linear_to_srgb((float)g.emissiveFactor[2]));
        }
        // BLEND mixes by alpha, while MASK keeps or discards a pixel by comparing alpha with the
        // cutoff. Other modes leave the material's default transparency.
        if (g.alphaMode == "BLEND") mat->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
        else if (g.alphaMode == "MASK") {
            mat->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR;
            mat->alpha_scissor_threshold = (float)g.alphaCutoff;
        }
        if (g.doubleSided) mat->cull_mode = StandardMaterial3D::CULL_DISABLED;
        materials[index] = mat;
        return mat;
    }

    // Produces one surface per usable primitive. A mesh whose primitives are all skipped still
    // yields an ArrayMesh, just without surfaces; null is returned only for a bad index.
    Ref<ArrayMesh> mesh(int index) {
        if (index < 0 || index >= (int)m.meshes.size()) return nullptr;
        if (meshes[index]) return meshes[index];
        auto out = std::make_shared<ArrayMesh>();
        out->resource_name = m.meshes[index].name;
        for (const tinygltf::Primitive& p : m.meshes[index].primitives) {
            // Unset, -1, counts as triangles, which is the glTF default. Points, lines, strips and
            // fans are skipped.
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
            // Returns -1 for an absent attribute. read_accessor answers that with an empty vector,
            // so optional streams need no separate presence check.
            auto attr = [&](const char* name) {
                auto it = p.attributes.find(name);
                return it == p.attributes.end() ? -1 : it->second;
            };
            SurfaceArrays a;
            std::vector<float> pos = read_accessor(m, attr("POSITION"), 3);
            // The position count sets the vertex count for the surface. An optional stream is
            // taken only if it has exactly n elements; otherwise its array stays empty.
            size_t n = pos.size() / 3;
            if (n == 0) continue;
            a.vertices.resize(n);
            for (size_t i = 0; i < n; ++i) a.vertices[i] = Vec3(pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]);
            std::vector<float> nor = read_accessor(m, attr("NORMAL"), 3);
            if (nor.size() == n * 3) {
                a.normals.resize(n);
                for (size_t i = 0; i < n; ++i) a.normals[i] = Vec3(nor[i * 3], nor[i * 3 + 1], nor[i * 3 + 2]);
            }
            std::vector<float> tan = read_accessor(m, attr("TANGENT"), 4);
            if (tan.size() == n * 4) {
                a.tangents.resize(n);
                for (size_t i = 0; i < n; ++i) a.tangents[i] = Vec4(tan[i * 4], tan[i * 4 + 1], tan[i * 4 + 2], tan[i * 4 + 3]);
            }
            std::vector<float> uv = read_accessor(m, attr("TEXCOORD_0"), 2);
            if (uv.size() == n * 2) {
                a.uvs.resize(n);
                for (size_t i = 0; i < n; ++i) a.uvs[i] = Vec2(uv[i * 2], uv[i * 2 + 1]);
            }
            std::vector<float> col = read_accessor(m, attr("COLOR_0"), 4);
            if (col.size() == n * 4) {
                // The accessor index is known to be valid here, since read_accessor returned a
                // full, nonempty stream for it. The type is needed to tell real alpha from the 0
                // filled in for three-component colours.
                int comps = tinygltf::GetNumComponentsInType(m.accessors[attr("COLOR_0")].type);
                a.colors.resize(n);
                for (size_t i = 0; i < n; ++i)
                    a.colors[i] = Color(linear_to_srgb(col[i * 4]), linear_to_srgb(col[i * 4 + 1]), linear_to_srgb(col[i * 4 + 2]),
                                        comps == 4 ? col[i * 4 + 3] : 1.0f);
            }
            std::vector<float> jo = read_accessor(m, attr("JOINTS_0"), 4);
            std::vector<float> we = read_accessor(m, attr("WEIGHTS_0"), 4);
            // Joints and weights are useful only together, so both must match the vertex count or
            // the surface is left unskinned.
            if (jo.size() == n * 4 && we.size() == n * 4) {
                a.bones.resize(n);
                a.weights.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    Vec4 w(we[i * 4], we[i * 4 + 1], we[i * 4 + 2], we[i * 4 + 3]);
                    float sum = w.x + w.y + w.z + w.w;
                    // Weights are rescaled to sum to 1, so 2, 1, 1, 0 becomes 0.5, 0.25, 0.25, 0.
                    // When the sum is practically zero, dividing would blow up, and the vertex
                    // follows its first joint alone.
                    a.weights[i] = sum > 1e-6f ? w / sum : Vec4(1, 0, 0, 0);
                    // These numbers are positions in the skin's joint list, not bone indices of
                    // the skeleton. The joints list filled in build_node translates between the
                    // two.
                    a.bones[i] = Vec4(jo[i * 4], jo[i * 4 + 1], jo[i * 4 + 2], jo[i * 4 + 3]);
                }
            }
            std::vector<float> idx = read_accessor(m, p.indices, 1);
            if (!idx.empty()) {
                a.indices.reserve(idx.size());
                for (float f : idx)
                    if ((size_t)f < n) a.indices.push_back((uint32_t)f);
                // Integer division cuts a trailing partial triangle: 8 indices become 6.
                a.indices.resize(a.indices.size() / 3 * 3);
            }
            // Comes after the indices are filled, because they determine which vertices form a
            // triangle.
            if (a.normals.empty()) generate_normals(a);
            out->add_surface_from_arrays(std::move(a), material(p.material));
        }
        meshes[index] = out;
        return out;
    }

    // Joint nodes become bones of one skeleton per group of skins sharing joints.
    void build_skeletons() {
        // Works in two passes: first each joint is assigned to a skeleton, then bones are added
        // from the joint roots down. The parent table must already be filled, since the second
        // pass uses it to find those roots.
        joint_skeleton.assign(m.nodes.size(), -1);
        joint_bone.assign(m.nodes.size(), -1);
        skin_skeleton.assign(m.skins.size(), -1);
        for (size_t s = 0; s < m.skins.size(); ++s) {
            const auto& joints = m.skins[s].joints;
            // A skin reuses the skeleton of a joint that an earlier skin claimed. With skins {1,
            // 2} and {2, 3}, joint 2 already belongs to skeleton 0, so the second skin adopts it
            // and node 3 joins it too.
            int skel = -1;
            for (int j : joints)
                if (j >= 0 && j < (int)m.nodes.size() && joint_skeleton[j] >= 0) skel = joint_skeleton[j];
            if (skel < 0) {
                skel = (int)skeletons.size();
                Skel k;
                k.node = new Skeleton3D("Skeleton3D");
                skeletons.push_back(k);
            }
            for (int j : joints)
                if (j >= 0 && j < (int)m.nodes.size()) joint_skeleton[j] = skel;
            skin_skeleton[s] = skel;
        }
        // Bones in depth-first order from each joint root, so parents come first.
        std::function<void(int, int)> add = [&](int node, int parent_bone) {
            Skel& k = skeletons[joint_skeleton[node]];
            // Unnamed joints get a name from their node index, such as bone7.
            std::string name = m.nodes[node].name.empty() ? "bone" + std::to_string(node) : m.nodes[node].name;
            int b = k.node->add_bone(name, parent_bone, node_transform(m.nodes[node]));
            joint_bone[node] = b;
            // The recursion follows joints of the same skeleton only. Other children of a joint
            // are ordinary objects, which load_gltf later puts on bone attachments.
            for (int c : m.nodes[node].children)
                if (c >= 0 && c < (int)m.nodes.size() && joint_skeleton[c] == joint_skeleton[node]) add(c, b);
        };
        for (size_t i = 0; i < m.nodes.size(); ++i) {
            if (joint_skeleton[i] < 0) continue;
            int p = parent[i];
            // A joint whose parent is in the same skeleton is reached by recursion from above. In
            // the chain 4, 5, 6 only node 4 starts here, giving bones 0, 1 and 2; starting at 5 as
            // well would add it twice.
            if (p >= 0 && joint_skeleton[p] == joint_skeleton[i]) continue;
            Skel& k = skeletons[joint_skeleton[i]];
            // Bone count is zero only before the first root is added, so this test must precede
            // add. The skeleton therefore hangs where its first joint root hung, and p is -1 when
            // that joint had no parent.
            if (k.node->get_bone_count() == 0) k.host = p;
            add((int)i, -1);
        }
    }

    // Builds the node for glTF node i (not a joint) with its subtree.
    Node3D* build_node(int i, Node3D* skeleton_for_skins) {
        // Returns a detached node, which the caller must add to a parent. Joint tables must be
        // complete, as they decide which children are skipped and how skins map to bones.
        const tinygltf::Node& g = m.nodes[i];
        Node3D* n = nullptr;
        if (g.mesh >= 0) {
            Ref<ArrayMesh> me = mesh(g.mesh);
            if (g.skin >= 0 && g.skin < (int)m.skins.size() && skin_skeleton[g.skin] >= 0) {
                auto* sm = new SkinnedMeshInstance3D();
                sm->mesh = me;
                Skeleton3D* sk = skeletons[skin_skeleton[g.skin]].node;
                sm->skeleton = sk;
                const tinygltf::Skin& skin = m.skins[g.skin];
                std::vector<float> ibm = read_accessor(m, skin.inverseBindMatrices, 16);
                // Fills two parallel lists with one entry per skin joint, in the order the vertex
                // joint numbers refer to. A bad joint index is stored as -1 rather than skipped,
                // because skipping it would shift every later entry.
                for (size_t k = 0; k < skin.joints.size(); ++k) {
                    int j = skin.joints[k];
                    sm->skin.joints.push_back(j >= 0 && j < (int)m.nodes.size() ? joint_bone[j] : -1);
                    // Identity is the glTF default when inverse bind matrices are absent.
                    // Otherwise joint k reads 16 floats from k * 16, so joint 2 uses 32 to 47.
                    Mat4 mm(1.0f);
                    if (ibm.size() >= (k + 1) * 16)
                        for (int e = 0; e < 16; ++e) mm[e / 4][e % 4] = ibm[k * 16 + e];
                    sm->skin.inverse_binds.push_back(mm);
                }
                // Posed limbs reach past the rest bounds.
                sm->extra_cull_margin = 1.0f;
                n = sm;
            } else {
                n = new MeshInstance3D(me);
            }
        } else {
            n = new Node3D();
        }
        // load_gltf rebuilds this same fallback name to find a skeleton's host, so the two
        // spellings must stay equal.
        n->set_name(g.name.empty() ? "Node" + std::to_string(i) : g.name);
        // glTF ignores the transform of a node with a skinned mesh, since its joints already place
        // the vertices. Applying it would move the mesh twice.
        if (!dynamic_cast<SkinnedMeshInstance3D*>(n)) n->set_transform(node_transform(g));
        for (int c : g.children) {
            if (c < 0 || c >= (int)m.nodes.size()) continue;
            if (joint_skeleton[c] >= 0) continue;  // joints are bones, placed by the skeleton
            n->add_child(build_node(c, skeleton_for_skins));
        }
        (void)skeleton_for_skins;
        return n;
    }
};

}  // namespace

// Returns a new tree for the caller to own, or null with the reason in error. The error pointer
// may be null.
Node3D* load_gltf(const std::filesystem::path& path, std::string* error) {
    auto fail = [&](const std::string& why) -> Node3D* {
        if (error) *error = why;
        return nullptr;
    };
    // Our own read: it refuses anything but a regular file (a pipe would block the loader).
    std::optional<std::string> bytes = read_file(path);
    if (!bytes) return fail("no such file: " + path.string());
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    // The directory lets buffers and images stored beside the file resolve by relative path.
    const std::string base = path.parent_path().string();
    // The extension .gltf selects the JSON parser; anything else is read as binary GLB.
    bool ok = path.extension() == ".gltf"
                  ? loader.LoadASCIIFromString(&model, &err, &warn, bytes->data(), unsigned(bytes->size()), base)
                  : loader.LoadBinaryFromMemory(&model, &err, &warn,
                                                reinterpret_cast<const unsigned char*>(bytes->data()),
                                                unsigned(bytes->size()), base);
    if (!ok) return fail(err.empty() ? "not a glTF file: " + path.string() : err);

    Builder b(model);
    b.textures.resize(model.textures.size());
    b.materials.resize(model.materials.size());
    b.meshes.resize(model.meshes.size());
    b.parent.assign(model.nodes.size(), -1);
    // glTF nodes list only their children, so the upward links are derived here. Child indices out
    // of range are ignored.
    for (size_t i = 0; i < model.nodes.size(); ++i)
        for (int c : model.nodes[i].children)
            if (c >= 0 && c < (int)model.nodes.size()) b.parent[c] = (int)i;
    // Needs the parent table above and must finish before the first build_node below.
    b.build_skeletons();

    auto* root = new Node3D(path.stem().string());
    std::vector<Node3D*> made(model.nodes.size(), nullptr);
    // An absent or invalid default scene falls back to scene 0. If the file has no scenes at all,
    // nodes without a parent serve as roots.
    int scene = model.defaultScene >= 0 && model.defaultScene < (int)model.scenes.size() ? model.defaultScene : 0;
    std::vector<int> roots;
    if (scene < (int)model.scenes.size()) roots = model.scenes[scene].nodes;
    else
        for (size_t i = 0; i < model.nodes.size(); ++i)
            if (b.parent[i] < 0) roots.push_back((int)i);
    // Joints at the top of a scene are left out because they exist as bones of a skeleton.
    for (int r : roots)
        if (r >= 0 && r < (int)model.nodes.size() && b.joint_skeleton[r] < 0) root->add_child(b.build_node(r, nullptr));

    // Index the non-joint nodes that were built, by their glTF index, through their names.
    std::function<void(Node3D*)> index;
    std::map<std::string, Node3D*> by_name;
    index = [&](Node3D* n) {
        by_name.emplace(n->get_name(), n);
        for (Node* c : n->get_children())
            if (auto* c3 = dynamic_cast<Node3D*>(c)) index(c3);
    };
    // Runs before skeletons are attached, so the map holds the root and the nodes made by
    // build_node.
    index(root);

    // Skeletons go under the node that held their top joint; the skinned meshes move under
    // their skeleton (so it outlives them); children of joints hang on bone attachments.
    for (auto& k : b.skeletons) {
        // The root is the fallback for a skeleton without a parent node and for a host that was
        // not built as a node.
        Node3D* host = root;
        if (k.host >= 0) {
            std::string hn = model.nodes[k.host].name.empty() ? "Node" + std::to_string(k.host) : model.nodes[k.host].name;
            auto it = by_name.find(hn);
            if (it != by_name.end()) host = it->second;
        }
        host->add_child(k.node);
    }
    // Each skeleton has to be in the tree by now, since meshes are detached from their old parent
    // and handed to it.
    for (auto* sm : root->find_descendants_of_type<SkinnedMeshInstance3D>()) {
        if (!sm->skeleton || sm->get_parent() == sm->skeleton) continue;
        sm->get_parent()->remove_child(sm);
        sm->skeleton->add_child(sm);
    }
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        if (b.joint_skeleton[i] < 0) continue;
        Skeleton3D* sk = b.skeletons[b.joint_skeleton[i]].node;
        // Handles things carried by a joint, such as a sword under a hand: the attachment, named
        // like hand_attachment, follows the bone and the object's subtree hangs below it.
        for (int c : model.nodes[i].children) {
            if (c < 0 || c >= (int)model.nodes.size() || b.joint_skeleton[c] >= 0) continue;
            auto* att = new BoneAttachment3D(sk->get_bone_name(b.joint_bone[i]) + "_attachment", sk->get_bone_name(b.joint_bone[i]));
            sk->add_child(att);
            Node3D* child = b.build_node(c, sk);
            att->add_child(child);
            // These subtrees were built after the earlier move of skinned meshes, so the ones
            // found inside them are moved here.
            for (auto* sm : child->find_descendants_of_type<SkinnedMeshInstance3D>()) {
                sm->get_parent()->remove_child(sm);
                sm->skeleton->add_child(sm);
            }
        }
        sk->update_pose();
    }
    // Poses are updated once more with all attachments and meshes in place.
    for (auto& k : b.skeletons) k.node->update_pose();
    (void)made;
    // Success empties the message, so a string reused across loads does not keep an old failure.
    if (error) error->clear();
    return root;
}

}  // namespace eng
