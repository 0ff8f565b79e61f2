// The glTF reader on the generated rigs: the node tree, the skeleton built from the joints,
// the skinned body with its weights, UVs and texture, the hat on its bone, and refusals.
#include "engine/render/gltf_loader.h"

#include "engine/render/material.h"
#include "engine/render/skinned_mesh_instance_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Each file-based test holds its rig in a Loaded, which calls load_gltf once, reports the loader's
// reason if no root comes back and deletes the root at the end of its scope. Its lookups return
// null for what a rig lacks, so the tests assert on them before going deeper. The hero comes from
// QZ5_RIG_FILE and its variants from rig(), while the last test builds a skeleton by hand and
// reads no file.
std::filesystem::path rig(const char* kind) { return std::filesystem::path(QZ5_TEST_RIGS) / (std::string("rig_") + kind + ".glb"); }

// Owns the root, so it must not be copied: both copies would delete the same node.
struct Loaded {
    eng::Node3D* root = nullptr;
    explicit Loaded(const std::filesystem::path& p) {
        std::string err;
        root = eng::load_gltf(p, &err);
        // An ASSERT cannot return from a constructor, so a failed load is only recorded here and
        // the test body carries on with a null root.
        EXPECT_NE(root, nullptr) << err;
    }
    ~Loaded() { delete root; }
    eng::Skeleton3D* skeleton() const { return root ? root->find_child_of_type<eng::Skeleton3D>() : nullptr; }
    // Also null when the node named body is a plain mesh without a skin.
    eng::SkinnedMeshInstance3D* body() const {
        return root ? dynamic_cast<eng::SkinnedMeshInstance3D*>(root->find_child("body")) : nullptr;
    }
};

}  // namespace

TEST(GltfLoader, HeroRigHasItsSkeletonBodyAndHat) {
    Loaded l(QZ5_RIG_FILE);
    ASSERT_NE(l.root, nullptr);
    eng::Skeleton3D* sk = l.skeleton();
    ASSERT_NE(sk, nullptr);
    EXPECT_EQ(sk->get_bone_count(), 25);
    // The list holds 25 names, matching the count above, so a bone added to the rig has to change
    // both.
    for (const char* b : {"root", "hips", "spine", "head", "head_top", "ear_l", "ear_l_2", "ear_r", "ear_r_2", "arm_l", "forearm_l",
                          "arm_r", "forearm_r", "thigh_l", "shin_l", "foot_l", "thigh_r", "shin_r", "foot_r", "tail", "tail_2",
                          "tail_3", "backpack", "eyelid_l", "eyelid_r"})
        EXPECT_GE(sk->find_bone(b), 0) << b;
    EXPECT_EQ(sk->get_bone_parent(sk->find_bone("shin_r")), sk->find_bone("thigh_r"));
    EXPECT_EQ(sk->get_bone_parent(sk->find_bone("root")), -1);
    // Feet at the origin, the hero's left at +x (he faces +z).
    EXPECT_NEAR(sk->get_bone_global_rest(sk->find_bone("foot_l")).origin.y, 0.035f, 1e-4f);
    EXPECT_GT(sk->get_bone_global_rest(sk->find_bone("arm_l")).origin.x, 0.0f);
    EXPECT_NEAR(sk->get_bone_global_rest(sk->find_bone("thigh_r")).origin.y, 0.29f, 1e-4f);

    eng::SkinnedMeshInstance3D* body = l.body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->skeleton, sk);
    EXPECT_EQ(body->get_parent(), sk);  // the skeleton outlives its skinned mesh
    ASSERT_GE(body->mesh->get_surface_count(), 1);
    const eng::SurfaceArrays& a = body->mesh->surface_get_arrays(0);
    ASSERT_GT(a.vertex_count(), 1000);
    ASSERT_EQ(a.bones.size(), a.vertices.size());
    ASSERT_EQ(a.uvs.size(), a.vertices.size());
    ASSERT_EQ(a.normals.size(), a.vertices.size());
    for (size_t i = 0; i < a.weights.size(); i += 97) {
        const eng::Vec4& w = a.weights[i];
        EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-4f);
        // A vertex's bone numbers index the skin's joint list, not the skeleton, and are stored as
        // floats, hence the cast.
        for (int k = 0; k < 4; ++k) EXPECT_LT(a.bones[i][k], (float)body->skin.joints.size());
    }
    eng::AABB box = a.compute_aabb();
    EXPECT_NEAR(box.position.y, 0.0f, 0.01f);
    EXPECT_GT(box.get_end().y, 0.95f);
    auto* mat = dynamic_cast<eng::StandardMaterial3D*>(body->mesh->surface_get_material(0).get());
    ASSERT_NE(mat, nullptr);
    ASSERT_NE(mat->albedo_texture, nullptr);
    EXPECT_EQ(mat->albedo_texture->get_image()->get_width(), 256);

    // The hat rides the hat bone through an attachment.
    eng::Node* hat = l.root->find_child("qz5_hat");
    ASSERT_NE(hat, nullptr);
    auto* att = dynamic_cast<eng::BoneAttachment3D*>(hat->get_parent());
    ASSERT_NE(att, nullptr);
    EXPECT_EQ(att->bone_name, "head_top");
    EXPECT_EQ(att->get_parent(), sk);
    // A bucket hat, not a top hat: far wider than tall, its brim pulled down below the top of
    // the skull where it sits, in the outfit's maroon rather than black.
    auto* hat_mesh = dynamic_cast<eng::MeshInstance3D*>(hat);
    ASSERT_NE(hat_mesh, nullptr);
    // These bounds are in the mesh's own space, so the y limits below count from the hat's origin,
    // not from the floor.
    eng::AABB hb = hat_mesh->mesh->get_aabb();
    EXPECT_GT(hb.size.x, 2.5f * hb.size.y);
    EXPECT_LT(hb.position.y, -0.07f);
    EXPECT_LT(hb.get_end().y, 0.09f);
    eng::Ref<eng::Image> atlas = mat->albedo_texture->get_image();
    const eng::Vec2 uv = hat_mesh->mesh->surface_get_arrays(0).uvs.at(0);
    // The hat's UVs point into the body's texture. The factor 256 relies on the width checked
    // above, and a new atlas size must change both.
    const eng::Color c = atlas->get_pixel(int(uv.x * 256), int(uv.y * 256));
    EXPECT_GT(c.r, 0.35f);
    // Red at twice green also rules out a light grey, which would pass the check on red alone.
    EXPECT_GT(c.r, 2.0f * c.g);
}

TEST(GltfLoader, RestPoseSkinsToItselfAndABoneMovesItsVertices) {
    Loaded l(QZ5_RIG_FILE);
    eng::SkinnedMeshInstance3D* body = l.body();
    ASSERT_NE(body, nullptr);
    // A skinning matrix joins a bone's current pose with its inverse bind, so in the rest pose the
    // two cancel to the identity.
    for (const eng::Mat4& m : body->bone_matrices())
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, 1e-4f);
    eng::Skeleton3D* sk = l.skeleton();
    int head = sk->find_bone("head");
    // The pose position replaces the rest offset instead of adding to it, so the rest origin is
    // put back in to get a shift of just 0.1.
    sk->set_bone_pose_position(head, sk->get_bone_rest(head).origin + eng::Vec3(0, 0.1f, 0));
    // bone_matrices() is ordered by skin slot, so the bone's index must first be turned into its
    // place in joints.
    int slot = -1;
    for (size_t k = 0; k < body->skin.joints.size(); ++k)
        if (body->skin.joints[k] == sk->find_bone("head_top")) slot = (int)k;
    ASSERT_GE(slot, 0);
    // A child of the head moves with it.
    EXPECT_NEAR(body->bone_matrices()[slot][3][1], 0.1f, 1e-5f);
}

TEST(GltfLoader, TestRigsKeepTheirDifferences) {
    {
        Loaded l(rig("nolids"));
        ASSERT_NE(l.skeleton(), nullptr);
        EXPECT_LT(l.skeleton()->find_bone("eyelid_l"), 0);
        EXPECT_GE(l.skeleton()->find_bone("head"), 0);
    }
    {
        Loaded l(rig("beanie"));
        ASSERT_NE(l.root, nullptr);
        EXPECT_NE(l.root->find_child("beanie"), nullptr);
        EXPECT_EQ(l.root->find_child("qz5_hat"), nullptr);
    }
    {
        // Without a skeleton the body must still load, but as a plain MeshInstance3D.
        Loaded l(rig("noskel"));
        ASSERT_NE(l.root, nullptr);
        EXPECT_EQ(l.skeleton(), nullptr);
        auto* body = dynamic_cast<eng::MeshInstance3D*>(l.root->find_child("body"));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(dynamic_cast<eng::SkinnedMeshInstance3D*>(body), nullptr);
    }
    {
        Loaded l(rig("longlegs"));
        ASSERT_NE(l.skeleton(), nullptr);
        // Twice the hero's 0.29, so the rest pose must come from the file and not from fixed
        // proportions.
        EXPECT_NEAR(l.skeleton()->get_bone_global_rest(l.skeleton()->find_bone("thigh_r")).origin.y, 0.58f, 1e-4f);
    }
}

TEST(GltfLoader, MissingOrBrokenFilesGiveNullWithAReason) {
    std::string err;
    EXPECT_EQ(eng::load_gltf("/nonexistent/rig.glb", &err), nullptr);
    EXPECT_NE(err.find("no such file"), std::string::npos);
    auto bad = std::filesystem::temp_directory_path() / "qz5_bad_rig.glb";
    // The text opens with the four magic bytes of a binary glTF, so the refusal has to come from
    // what follows them. The temporary stream closes at the end of this statement, before the file
    // is read.
    std::ofstream(bad) << "glTF but not really";
    // Cleared so that the message from the first load cannot satisfy the check below.
    err.clear();
    EXPECT_EQ(eng::load_gltf(bad, &err), nullptr);
    EXPECT_FALSE(err.empty());
    std::filesystem::remove(bad);
}

TEST(Skeleton, GlobalPosesFollowParentsAndAttachmentsFollowBones) {
    eng::Skeleton3D sk;
    // Each bone sits 1 m above its parent, which puts b at y 2 in the rest pose.
    int a = sk.add_bone("a", -1, eng::Transform3D(eng::Mat3(1.0f), {0, 1, 0}));
    int b = sk.add_bone("b", a, eng::Transform3D(eng::Mat3(1.0f), {0, 1, 0}));
    auto* att = new eng::BoneAttachment3D("att", "b");
    sk.add_child(att);
    sk.update_pose();
    EXPECT_NEAR(att->get_transform().origin.y, 2.0f, 1e-6f);
    // A quarter turn of the parent about z swings the child's tip to -x.
    sk.set_bone_pose_rotation(a, glm::angleAxis(1.5707963f, eng::Vec3(0, 0, 1)));
    // b's offset (0, 1, 0) turns into (-1, 0, 0), and a's origin (0, 1, 0) is added: (-1, 1, 0).
    EXPECT_NEAR(sk.get_bone_global_pose(b).origin.x, -1.0f, 1e-5f);
    EXPECT_NEAR(sk.get_bone_global_pose(b).origin.y, 1.0f, 1e-5f);
    // No update_pose() call stands between the rotation and this read, yet the attachment must
    // already have followed.
    EXPECT_NEAR(att->get_transform().origin.x, -1.0f, 1e-5f);
    sk.reset_bone_poses();
    EXPECT_NEAR(sk.get_bone_global_pose(b).origin.y, 2.0f, 1e-6f);
    EXPECT_EQ(sk.find_bone("zz"), -1);
}
