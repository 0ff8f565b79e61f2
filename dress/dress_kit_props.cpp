// The dressing kit's prop builders. Map of this file:
//   [street]   car, street light, puddle, awning, sign text, goal post, water tank, fence
//   [trees]    tree and the instanced tree batch
//   [pickups]  cassette, weather icons
//   [rooms]    barber pole, telescope mic, couch, studio desk, record crate, poster
//   [sky]      starfield, art panel
//   [rides]    the looks of moving platforms
// Every piece is made with `part` from the kit's primitives and shared materials; the renderer
// shares the GPU buffers of identical primitives and batches equal mesh-and-material pairs, so
// repeated props cost one draw per distinct piece.
#include "dress/dress_kit.h"

#include "dress/world_props.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/scene/node3d.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace {

constexpr float PI_F = float(M_PI);

Color hex(const char* h) { return Color::html(h); }

// The painted material when the texture is there, else the plain one.
Ref<Material> painted_or(const char* tex, const Color& tint, double tile, const Ref<Material>& plain) {
    // The plain material arrives as an argument, so the caller has built it even when the texture
    // is found. It is what shows when t64 yields nothing for the name.
    if (DressKit::t64(tex)) return DressKit::painted(tex, tint, tile);
    return plain;
}

Ref<Material> bark() { return painted_or("bark", Color(1, 1, 1, 1), 1.2, DressKit::std(hex("5a3a24"), 0.9)); }

Ref<Material> glass() { return DressKit::std(hex("1a2440"), 0.05, 0.4); }

// A fixed text without outline.
std::unique_ptr<Label3D> plain_text(const std::string& text, const Color& c, int size) {
    // Changes one setting of sign_label, so the 0.012 pixel size, the single visible side and the
    // disabled billboard carry over to the posters and the bus lettering. A change in sign_label
    // reaches those too.
    auto l = DressKit::sign_label(text, c, size);
    l->outline_size = 0;
    return l;
}

Label3D* placed(std::unique_ptr<Label3D> l, Node3D* parent, const Vec3& at, const Vec3& rot = Vec3(0.0f)) {
    l->set_position(at);
    l->set_rotation(rot);
    return parent->add(std::move(l));
}

}  // namespace

// crown() picks a pair with randi() % 3, and tree_batch keeps three transform lists and three node
// names, so a fourth pair means changing all those places together.
const std::array<std::pair<Color, Color>, 3> DressKit::CROWNS = {{
    {Color::html("1f8a4c"), Color::html("5fd16b")},
    {Color::html("147a5c"), Color::html("3fbf8f")},
    {Color::html("2b9a3f"), Color::html("a6e05a")},
}};

// ============================================================ [street]

std::unique_ptr<Node3D> DressKit::car(const Color& color, const std::string& plate) {
    // The origin lies on the ground under the middle of the car: the wheels have radius 0.38 and
    // are centred at height 0.38. The headlamps sit at -z, so the car faces that way. ride_look
    // relies on this origin when it places a car.
    auto root = std::make_unique<Node3D>("Car");
    auto paint = std(color, 0.28, 0.25);
    auto tyre = std(hex("121216"), 0.9);
    auto chrome = std(hex("c8ccd8"), 0.2, 0.9);
    part(root.get(), box({2.1f, 0.62f, 4.5f}), paint, {0, 0.62f, 0});
    part(root.get(), box({2.0f, 0.08f, 4.4f}), chrome, {0, 0.34f, 0});
    part(root.get(), box({1.8f, 0.62f, 2.3f}), paint, {0, 1.22f, 0.25f});
    // The glass is 0.02 wider than the cabin, so it stands out by 0.01 on either side as side
    // windows. Its length of 2.0 against 2.3 keeps both ends buried in the paint.
    part(root.get(), box({1.82f, 0.5f, 2.0f}), glass(), {0, 1.22f, 0.25f});
    part(root.get(), box({1.86f, 0.08f, 2.4f}), paint, {0, 1.55f, 0.25f});
    for (float x : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f}) {
            // x and z are signs here. A cylinder stands along y, so the quarter turn about z lays
            // the axle along x.
            part(root.get(), cyl(0.38, 0.38, 0.3, 14), tyre, {1.0f * x, 0.38f, 1.45f * z}, {0, 0, PI_F / 2});
            part(root.get(), cyl(0.2, 0.2, 0.31, 10), chrome, {1.01f * x, 0.38f, 1.45f * z}, {0, 0, PI_F / 2});
        }
    for (float x : {-1.0f, 1.0f}) {
        part(root.get(), box({0.42f, 0.18f, 0.06f}), std(hex("fff6c7"), 0.2, 0, 3.0), {0.7f * x, 0.72f, -2.26f});
        part(root.get(), box({0.42f, 0.16f, 0.06f}), std(hex("ff2a3a"), 0.3, 0, 2.5), {0.7f * x, 0.74f, 2.26f});
    }
    // An empty string leaves out both the plate and its text. The text sits at 2.29, just in front
    // of the plate's face at 2.27 + 0.015 = 2.285, so the two surfaces don't fight for the same
    // depth.
    if (!plate.empty()) {
        part(root.get(), box({0.7f, 0.22f, 0.03f}), std(hex("f4f1ea")), {0, 0.52f, 2.27f});
        auto* t = root->add<Label3D>(plate);
        t->set_name("Plate");
        t->font_size = 64;
        t->pixel_size = 0.004f;
        t->modulate = hex("1d1236");
        t->outline_size = 0;
        t->set_position({0, 0.52f, 2.29f});
    }
    return root;
}

std::unique_ptr<Node3D> DressKit::street_light(double height, const Color& warm) {
    auto root = std::make_unique<Node3D>("StreetLight");
    // The origin is the foot of the pole and the arm reaches towards -z, from 0.1 to -1.3. Head,
    // glowing panel and lamp share z = -1.2, so they have to move together if the arm changes.
    float h = float(height);
    auto metal = std(hex("1d1a26"), 0.5, 0.6);
    part(root.get(), cyl(0.09, 0.14, height, 10), metal, {0, h / 2, 0});
    part(root.get(), box({0.12f, 0.12f, 1.4f}), metal, {0, h, -0.6f});
    part(root.get(), box({0.5f, 0.18f, 0.7f}), metal, {0, h - 0.08f, -1.2f});
    part(root.get(), box({0.42f, 0.04f, 0.6f}), std(warm, 0.3, 0, 6.0), {0, h - 0.18f, -1.2f});
    auto* l = root->add<OmniLight3D>();
    l->set_name("Lamp");
    l->light_color = warm;
    l->light_energy = 2.4f;
    l->omni_range = 15.0f;
    l->omni_attenuation = 1.3f;
    // The light starts to fade at a distance of 55 and is gone at 55 + 15 = 70, so in a long
    // street the far lamps drop out.
    l->distance_fade_enabled = true;
    l->distance_fade_begin = 55.0f;
    l->distance_fade_length = 15.0f;
    l->set_position({0, h - 0.6f, -1.2f});
    return root;
}

std::unique_ptr<MeshInstance3D> DressKit::puddle(RandomNumberGenerator& rng) {
    // The disc has radius 1 and the scale below gives the size, so puddles have the same mesh and
    // material and can be batched. The y scale stays 1 to keep the 0.02 thickness.
    auto mi = std::make_unique<MeshInstance3D>(cyl(1, 1, 0.02, 20));
    mi->set_name("Puddle");
    mi->material_override = std(hex("0e1426"), 0.02, 0.95);
    // A puddle takes three draws: x size, z size, turn. Reordering or dropping one shifts whatever
    // the same generator yields afterwards.
    float sx = float(rng.randf_range(1.0, 3.2));
    float sz = float(rng.randf_range(0.7, 2.0));
    float yaw = float(rng.randf() * 2.0 * M_PI);
    mi->set_rotation({0, yaw, 0});
    mi->set_scale({sx, 1, sz});
    return mi;
}

std::unique_ptr<Node3D> DressKit::awning(double width, const Color& c) {
    auto root = std::make_unique<Node3D>("Awning");
    // Strips are at least 0.8 wide and stretch to fill the width: 3.0 / 0.8 = 3.75 gives 3 strips
    // of 1.0, centred at -1, 0 and 1. Below 0.8 there are no strips, and the caller gets an empty
    // node, not null.
    int n = width >= 0.8 ? int(width / 0.8) : 0;
    for (int i = 0; i < n; ++i) {
        float w = float(width / n);
        part(root.get(), box({w, 0.06f, 1.6f}), std(i % 2 == 0 ? c : hex("f4f1ea"), 0.7),
             {float(-width / 2 + (i + 0.5) * width / n), 0, 0.8f}, {-0.3f, 0, 0});
    }
    return root;
}

std::unique_ptr<Label3D> DressKit::sign_label(const std::string& text, const Color& c, int size) {
    // A font size of 300 at 0.012 per pixel gives letters about 3.6 high. With one visible side
    // and no billboard the text reads from its front alone, which is why water_tank places it
    // twice, the second copy turned by half a circle.
    auto l = std::make_unique<Label3D>(text);
    l->set_name("Sign");
    l->font_size = size;
    l->pixel_size = 0.012f;
    l->modulate = c;
    l->outline_size = 22;
    l->outline_modulate = hex("1d1236");
    l->double_sided = false;
    l->billboard = StandardMaterial3D::BILLBOARD_DISABLED;
    return l;
}

std::unique_ptr<Node3D> DressKit::goal_post() {
    auto root = std::make_unique<Node3D>("GoalPost");
    auto m = std(hex("ffd84a"), 0.4, 0.3);
    part(root.get(), cyl(0.12, 0.12, 3.0, 8), m, {0, 1.5f, 0});
    part(root.get(), box({5.6f, 0.2f, 0.2f}), m, {0, 3.0f, 0});
    for (float x : {-2.8f, 2.8f}) part(root.get(), cyl(0.09, 0.09, 6.0, 8), m, {x, 6.0f, 0});
    return root;
}

std::unique_ptr<Node3D> DressKit::water_tank(double radius, double h, const std::string& text) {
    auto root = std::make_unique<Node3D>("WaterTank");
    float r = float(radius), fh = float(h);
    part(root.get(), cyl(radius, radius, h, 24), painted_or("wood_planks", hex("8fd3f0"), 1.6, std(hex("6fc3e8"), 0.5)),
         {0, fh / 2, 0});
    // The first radius is the top one, so the roof narrows from 1.05 * radius, a slight overhang,
    // to 0.2. It is 2.2 high and centred 1.1 above the wall, so it rests on the wall's top edge.
    part(root.get(), cyl(0.2, 1.05 * radius, 2.2, 24), std(hex("2a3a5a"), 0.6), {0, fh + 1.1f, 0});
    placed(sign_label(text, hex("ffcf3a"), 300), root.get(), {0, 0.55f * fh, r + 0.06f});
    placed(sign_label(text, hex("ffcf3a"), 300), root.get(), {0, 0.55f * fh, -r - 0.06f}, {0, PI_F, 0});
    return root;
}

std::unique_ptr<Node3D> DressKit::security_fence(const Vec3& size) {
    auto root = std::make_unique<Node3D>("Fence");
    // The fence is centred on its origin. Taking 0.3 off the height and lowering the centre by
    // 0.15 keeps the mesh's bottom at -size.y / 2 and ends it at size.y / 2 - 0.3, below the rail.
    // The height must therefore exceed 0.3.
    part(root.get(), box({size.x, size.y - 0.3f, size.z}), chain_link(), {0, -0.15f, 0});
    bool along_x = size.x >= size.z;
    float len = std::max(size.x, size.z);
    // Takes distance along the run, height and sideways offset, and swaps x and z to suit, so
    // posts, rail and wires are written once for both directions. A square footprint runs along x.
    auto along = [&](float d, float y, float across) { return along_x ? Vec3(d, y, across) : Vec3(across, y, d); };
    auto steel = std(hex("b8bcc8"), 0.3, 0.9);
    // A fence 10 long gets int(3.33) + 1 = 4 posts, 3.33 apart. The minimum of two gives a short
    // fence a post at both ends and keeps posts - 1 above zero for the division below.
    int posts = std::max(2, int(len / 3.0f) + 1);
    for (int i = 0; i < posts; ++i)
        part(root.get(), cyl(0.07, 0.07, size.y, 8), steel, along(-len / 2 + len * i / float(posts - 1), 0, 0));
    auto bar = [&](float section) { return along_x ? box({len, section, section}) : box({section, section, len}); };
    part(root.get(), bar(0.08f), steel, along(0, size.y / 2 - 0.1f, 0));
    auto wire = std(hex("8a8f9c"), 0.4, 0.8);
    // The wires run 0.15, 0.29 and 0.43 above the post tops, shifted sideways by -0.08, 0 and
    // 0.08, so they lean to one side and the fence stands taller than size.y.
    for (int k = 0; k < 3; ++k) part(root.get(), bar(0.025f), wire, along(0, size.y / 2 + 0.15f + 0.14f * k, (k - 1) * 0.08f));
    return root;
}

// ============================================================ [trees]

namespace {

struct Ball {
    float r;
    Vec3 at;
};

// One tree's crown: its colour pair, then four balls, drawn in the kit's fixed order.
int crown(RandomNumberGenerator& rng, double size, float trunk, Ball out[4]) {
    // A tree takes 17 draws: one for the pair and four for each of the four balls. tree and
    // tree_batch both come through here, so the same generator state and sizes give matching trees
    // either way.
    int pair = int(rng.randi() % 3u);
    for (int i = 0; i < 4; ++i) {
        // Separate statements fix the order of the draws. As arguments of one function call their
        // order would be unspecified, and the trees could differ between compilers.
        float r = float(rng.randf_range(1.2, 1.9) * size);
        float x = float(rng.randf_range(-0.9, 0.9) * size);
        float y = trunk + float(rng.randf_range(0.0, 1.6));
        float z = float(rng.randf_range(-0.9, 0.9) * size);
        out[i] = {r, {x, y, z}};
    }
    return pair;
}

}  // namespace

std::unique_ptr<Node3D> DressKit::tree(RandomNumberGenerator& rng, double size) {
    auto root = std::make_unique<Node3D>("Tree");
    // Balls are built here at their own random radius, so separate trees rarely have a sphere in
    // common. tree_batch scales one unit sphere instead, which suits large numbers of trees
    // better.
    float t = float(3.2 * size);
    part(root.get(), cyl(0.16 * size, 0.28 * size, t, 8), bark(), {0, t / 2, 0});
    Ball balls[4];
    int pair = crown(rng, size, t, balls);
    auto mat = foliage(CROWNS[size_t(pair)].first, CROWNS[size_t(pair)].second);
    for (const Ball& b : balls) part(root.get(), sphere(b.r, 12), mat, b.at);
    return root;
}

std::unique_ptr<Node3D> DressKit::tree_batch(const std::vector<Transform3D>& xforms, const std::vector<double>& sizes,
                             RandomNumberGenerator& rng) {
    // sizes is read at the index of xforms, so it needs at least as many entries. The trees are
    // first sorted into one trunk list and three crown lists, because a batch takes its instance
    // count from the finished list.
    auto root = std::make_unique<Node3D>("Trees");
    std::vector<Transform3D> trunks;
    std::vector<Transform3D> crowns[3];
    for (size_t i = 0; i < xforms.size(); ++i) {
        float s = float(sizes[i]);
        // The common trunk is 3.2 tall and centred on its own middle. Size 1.5 scales it to 4.8
        // and lifts it by 2.4, which puts its foot on the tree's placement, as in tree.
        trunks.push_back(xforms[i] * Transform3D(Mat3(s), Vec3(0, 1.6f * s, 0)));
        Ball balls[4];
        int pair = crown(rng, s, 3.2f * s, balls);
        for (const Ball& b : balls) crowns[pair].push_back(xforms[i] * Transform3D(Mat3(b.r), b.at));
    }
    auto batch = [&](const char* name, Ref<Mesh> mesh, Ref<Material> mat, const std::vector<Transform3D>& list) {
        auto mm = std::make_shared<MultiMesh>();
        mm->mesh = std::move(mesh);
        // The count makes the slots that the transforms are then written to. An empty list still
        // yields a node without instances, so the root has its four children whichever colours
        // were drawn.
        mm->set_instance_count(int(list.size()));
        for (size_t k = 0; k < list.size(); ++k) mm->set_instance_transform(int(k), list[k]);
        auto* node = root->add<MultiMeshInstance3D>(mm);
        node->set_name(name);
        node->material_override = std::move(mat);
    };
    batch("Trunks", cyl(0.16, 0.28, 3.2, 8), bark(), trunks);
    const char* names[3] = {"Crowns0", "Crowns1", "Crowns2"};
    for (int p = 0; p < 3; ++p) batch(names[p], sphere(1, 12), foliage(CROWNS[size_t(p)].first, CROWNS[size_t(p)].second), crowns[p]);
    return root;
}

// ============================================================ [pickups]

std::unique_ptr<Node3D> DressKit::cassette(const Color& label_color) {
    auto root = std::make_unique<Node3D>("Cassette");
    // Depth decides what shows: the shell is 0.14 deep, label and lower strip 0.15, reels 0.16. A
    // deeper layer stands 0.005 proud on both faces, so the cassette looks alike from front and
    // back.
    part(root.get(), box({1.0f, 0.64f, 0.14f}), std(hex("1c1a24"), 0.35), Vec3(0.0f));
    part(root.get(), box({0.86f, 0.32f, 0.15f}), std(label_color, 0.5, 0, 0.4), {0, 0.09f, 0});
    for (float x : {-0.22f, 0.22f}) part(root.get(), cyl(0.1, 0.1, 0.16, 12), std(hex("f4f1ea"), 0.3), {x, -0.12f, 0}, {PI_F / 2, 0, 0});
    part(root.get(), box({0.6f, 0.14f, 0.15f}), std(hex("2b2836"), 0.4), {0, -0.22f, 0});
    return root;
}

std::unique_ptr<Node3D> DressKit::weather_icon(const std::string& kind, double r) {
    auto root = std::make_unique<Node3D>("WeatherIcon");
    // An unknown kind matches no branch and gives an empty node, not null.
    float R = float(r);
    if (kind == "storm") {
        part(root.get(), sphere(0.45 * r, 12), std(hex("3b3f63"), 0.8), {0, 0.25f * R, 0}, Vec3(0.0f), {1.4f, 0.6f, 1.0f});
        part(root.get(), box({0.12f * R, 0.7f * R, 0.05f * R}), std(hex("fff36b"), 0.3, 0, 3.0), {0, -0.2f * R, 0}, {0, 0, 0.35f});
    } else if (kind == "snow") {
        auto flake = std(hex("ffffff"), 0.4, 0, 1.0);
        for (int i = 0; i < 10; ++i) {
            float a = 1.7f * i;
            part(root.get(), sphere(0.06 * r, 6), flake, {0.5f * R * std::cos(a), 0.5f * R * std::sin(1.3f * a), 0.4f * R * std::sin(a)});
        }
        part(root.get(), box({1.2f * R, 0.06f * R, 0.06f * R}), std(hex("7df9c0"), 0.4, 0, 2.0), {0, 0.5f * R, 0});
    } else if (kind == "fog") {
        auto slab = std(hex("e9f1ff"), 0.9, 0, 0.3);
        for (int i = 0; i < 4; ++i)
            part(root.get(), box({1.1f * R, 0.1f * R, 0.6f * R}), slab, {i % 2 ? 0.2f : 0.0f, -0.4f * R + 0.27f * R * i, 0});
    } else if (kind == "sunshower") {
        part(root.get(), sphere(0.2 * r, 10), std(hex("ffcf3a"), 0.4, 0, 2.0), {0.3f * R, 0.3f * R, 0});
        const char* bands[6] = {"ff4d5e", "ff9b3b", "ffe14d", "5fe08a", "3a86ff", "9b5de5"};
        for (int i = 0; i < 6; ++i) {
            // The bands shrink from 0.55R to 0.55R - 0.30R = 0.25R. They are 0.05R wide at a step
            // of 0.06R, which leaves gaps of 0.01R. A torus lies flat, so the quarter turn about x
            // makes the rings face z.
            float inner = (0.55f - 0.06f * i) * R;
            part(root.get(), std::make_shared<TorusMesh>(inner, inner + 0.05f * R), std(hex(bands[i]), 0.4, 0, 1.2), {0, -0.2f * R, 0},
                 {PI_F / 2, 0, 0});
        }
    } else if (kind == "sand") {
        auto m = std(hex("ffd27a"), 0.6, 0, 0.5);
        part(root.get(), cyl(0, 0.35 * r, 0.45 * r, 12), m, {0, 0.22f * R, 0});
        part(root.get(), cyl(0.35 * r, 0, 0.45 * r, 12), m, {0, -0.22f * R, 0});
    } else if (kind == "sun") {
        part(root.get(), sphere(0.32 * r, 14), std(hex("ffd84a"), 0.3, 0, 3.0), Vec3(0.0f));
        auto ray = std(hex("ffb703"), 0.3, 0, 2.0);
        for (int i = 0; i < 8; ++i) {
            // Eight rays stand 45 degrees apart. A ray is 0.3R long around 0.55R, so it runs from
            // 0.40R to 0.70R, clear of the ball's 0.32R. Turning it by the same angle points its
            // long side outward.
            float a = 2.0f * PI_F * i / 8.0f;
            part(root.get(), box({0.3f * R, 0.06f * R, 0.06f * R}), ray, 0.55f * R * Vec3(std::cos(a), std::sin(a), 0), {0, 0, a});
        }
    } else if (kind == "eclipse") {
        part(root.get(), sphere(0.4 * r, 14), std(hex("ff3b3b"), 0.3, 0, 4.0), Vec3(0.0f));
        // The dark ball reaches 0.08R + 0.37R = 0.45R towards +z, past the red ball's 0.40R, so
        // from the front a thin red rim is left. From behind, the red ball hides it.
        part(root.get(), sphere(0.37 * r, 14), std(hex("0b0716"), 0.9), {0, 0, 0.08f * R});
    }
    return root;
}

// ============================================================ [rooms]

std::unique_ptr<Node3D> DressKit::barber_pole() {
    auto root = std::make_unique<Node3D>("BarberPole");
    part(root.get(), cyl(0.2, 0.2, 0.15, 14), std(hex("d8dbe6"), 0.3, 0.8), {0, 0.07f, 0});
    // The nine rings hang from a node of their own, so turning it moves the stripes while the foot
    // and the ball on top stay still.
    auto* spin = root->add<Node3D>("Spin");
    const char* cols[3] = {"e63946", "f4f1ea", "3a86ff"};
    for (int i = 0; i < 9; ++i)
        part(spin, cyl(0.13, 0.13, 0.2, 12), std(hex(cols[i % 3]), 0.3, 0, 0.4), {0, 0.25f + 0.2f * i, 0},
             {0, 0, i % 2 ? 0.12f : -0.12f});
    part(root.get(), sphere(0.16, 10), std(hex("f4f1ea"), 0.3, 0, 1.2), {0, 2.1f, 0});
    return root;
}

std::unique_ptr<Node3D> DressKit::telescope_mic() {
    auto root = std::make_unique<Node3D>("TelescopeMic");
    auto brass = std(hex("e8c35a"), 0.3, 0.85);
    auto dark = std(hex("8a6a1f"), 0.4, 0.8);
    part(root.get(), cyl(0.35, 0.45, 3.6, 16), brass, {0, 1.8f, 0});
    part(root.get(), cyl(1.15, 1.15, 0.35, 20), dark, {0, 3.7f, 0});
    part(root.get(), capsule(1.05, 3.3), brass, {0, 5.4f, 0});
    for (int i = 0; i < 7; ++i) part(root.get(), cyl(1.07, 1.07, 0.05, 20), dark, {0, 4.5f + 0.3f * i, 0});
    part(root.get(), sphere(1.3, 16), std(hex("ffe9a8"), 0.2, 0, 0.6), {0, 7.3f, 0}, Vec3(0.0f), {1, 0.2f, 1});
    return root;
}

std::unique_ptr<Node3D> DressKit::couch(const Color& c) {
    auto root = std::make_unique<Node3D>("Couch");
    auto m = std(c, 0.85);
    part(root.get(), box({2.4f, 0.5f, 0.95f}), m, {0, 0.35f, 0});
    part(root.get(), box({2.4f, 0.75f, 0.25f}), m, {0, 0.75f, 0.38f});
    for (float x : {-1.25f, 1.25f}) part(root.get(), box({0.25f, 0.65f, 0.95f}), m, {x, 0.45f, 0});
    return root;
}

std::unique_ptr<Node3D> DressKit::studio_desk() {
    auto root = std::make_unique<Node3D>("StudioDesk");
    auto wood = painted_or("wood_planks", hex("c28a5a"), 1.5, std(hex("6b4423")));
    // The top surface is at 0.78 + 0.04 = 0.82. The heights of the things on the desk are worked
    // out from it by hand and must follow if it moves.
    part(root.get(), box({2.2f, 0.08f, 0.9f}), wood, {0, 0.78f, 0});
    for (float x : {-1.0f, 1.0f}) part(root.get(), box({0.08f, 0.78f, 0.8f}), wood, {1.0f * x, 0.39f, 0});
    part(root.get(), box({0.75f, 0.03f, 0.5f}), std(hex("1e2233"), 0.4, 0.4), {0, 0.83f, 0.1f});
    part(root.get(), box({0.75f, 0.48f, 0.03f}), std(hex("2ee6ff"), 0.2, 0, 2.2), {0, 1.08f, 0.33f}, {-0.25f, 0, 0});
    part(root.get(), box({0.6f, 0.06f, 0.18f}), std(hex("222228"), 0.5), {-0.72f, 0.85f, -0.12f});
    auto key = std(hex("f4f1ea"), 0.4);
    for (int i = 0; i < 9; ++i) part(root.get(), box({0.055f, 0.02f, 0.14f}), key, {-0.98f + 0.065f * i, 0.89f, -0.12f});
    part(root.get(), std::make_shared<TorusMesh>(0.14f, 0.17f), std(hex("15131a"), 0.5), {0.75f, 0.98f, -0.05f}, {0, 0, PI_F / 2});
    auto* l = root->add<OmniLight3D>();
    l->set_name("ScreenGlow");
    l->light_color = hex("2ee6ff");
    l->light_energy = 1.2f;
    l->omni_range = 4.0f;
    l->set_position({0, 1.2f, -0.3f});
    return root;
}

std::unique_ptr<Node3D> DressKit::record_crate() {
    auto root = std::make_unique<Node3D>("RecordCrate");
    part(root.get(), box({0.9f, 0.5f, 0.7f}), painted_or("wood_planks", Color(1, 1, 1, 1), 1.2, std(hex("8a5a2b"))), {0, 0.25f, 0});
    const char* cols[5] = {"e63946", "3a86ff", "ffb703", "5fe08a", "9b5de5"};
    // The crate is a solid block 0.5 high. The sleeves span 0.325 to 0.775, so their lower part is
    // hidden in the wood and the upper 0.275 looks like records standing in a box.
    for (int i = 0; i < 5; ++i) part(root.get(), box({0.8f, 0.45f, 0.025f}), std(hex(cols[i]), 0.6), {0, 0.55f, -0.25f + 0.12f * i});
    return root;
}

std::unique_ptr<Node3D> DressKit::poster(const std::string& text_top, const std::string& text_big, const Color& bg, const Color& fg) {
    auto root = std::make_unique<Node3D>("Poster");
    part(root.get(), box({1.1f, 1.5f, 0.02f}), std(bg, 0.7, 0, 0.2), Vec3(0.0f));
    placed(plain_text(text_top, fg, 70), root.get(), {0, 0.35f, 0.02f});
    placed(plain_text(text_big, fg, 150), root.get(), {0, -0.15f, 0.02f});
    return root;
}

// ============================================================ [sky]

std::unique_ptr<MultiMeshInstance3D> DressKit::starfield(RandomNumberGenerator& rng, double radius, int count) {
    auto mm = std::make_shared<MultiMesh>();
    mm->mesh = sphere(1, 6);
    mm->use_colors = true;
    mm->set_instance_count(count);
    const Color cols[3] = {hex("ffffff"), hex("ffe9a8"), hex("bfe3ff")};
    for (int i = 0; i < count; ++i) {
        double u = rng.randf();
        double angle = rng.randf() * 2.0 * M_PI;
        // The sine of the elevation is spread evenly, which spreads the stars evenly over the
        // dome; an even angle would crowd them overhead. u = 0 gives a sine of 0.05, about 3
        // degrees up, so no star lies on or below the horizon.
        double elev = std::asin(0.05 + 0.95 * u);
        Vec3 p = float(radius) * Vec3(float(std::cos(angle) * std::cos(elev)), float(std::sin(elev)),
                                      float(std::sin(angle) * std::cos(elev)));
        float s = float(rng.randf_range(0.6, 1.6));
        // About three stars in a hundred are tripled, up to 1.6 * 3 = 4.8. The draw happens for
        // every star, so the sequence does not depend on its result.
        if (rng.randf() < 0.03) s *= 3.0f;
        mm->set_instance_transform(i, Transform3D(Mat3(s), p));
        mm->set_instance_color(i, cols[rng.randi() % 3u]);
    }
    auto node = std::make_unique<MultiMeshInstance3D>(mm);
    node->set_name("Starfield");
    auto m = std::make_shared<StandardMaterial3D>(Color(1.6f, 1.6f, 1.6f, 1.0f));
    m->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    m->disable_fog = true;
    m->cast_shadows = false;
    node->material_override = m;
    node->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    return node;
}

std::unique_ptr<MeshInstance3D> DressKit::art_panel(const std::string& path, double w, double glow, bool transparent) {
    std::string file = "assets/art/" + path + ".png";
    // Callers must expect null: for an empty path, a missing file, or a picture that fails to load
    // or has no width. The width check also protects the division below.
    if (path.empty() || !ImageTexture::exists(file)) return nullptr;
    auto pic = ImageTexture::load(file);
    if (!pic || pic->get_width() <= 0) return nullptr;
    // Panels of one picture get the same cached material. The cut-out variant has its own key,
    // because transparency is a setting of the material and would otherwise change the opaque
    // panels as well.
    std::string key = "art:" + path + (transparent ? ":t" : "");
    auto m = _cache.get_as<StandardMaterial3D>(key);
    if (!m) {
        m = std::make_shared<StandardMaterial3D>();
        m->albedo_texture = pic;
        m->emission_enabled = true;
        m->emission = Color(1, 1, 1, 1);
        m->emission_texture = pic;
        m->emission_energy_multiplier = float(glow);
        m->roughness = 0.75f;
        if (transparent) {
            m->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR;
            m->alpha_scissor_threshold = 0.5f;
        }
        _cache.put(key, m);
    }
    // The height follows the picture's proportions: w = 2 with a 512 by 768 picture gives 2 * 768
    // / 512 = 3.
    float h = float(w * pic->get_height() / double(pic->get_width()));
    auto mi = std::make_unique<MeshInstance3D>(std::make_shared<QuadMesh>(Vec2(float(w), h)));
    mi->set_name("ArtPanel");
    mi->material_override = m;
    mi->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    return mi;
}

// ============================================================ [rides]

std::unique_ptr<Node3D> DressKit::ride_look(const std::string& look, const Vec3& size, RandomNumberGenerator& rng) {
    auto root = std::make_unique<Node3D>("Look");
    // size is the platform's box, centred on the origin, so this is its underside. A car, whose
    // origin is on the ground, is set down at this height and keeps its own dimensions whatever
    // size says.
    const float bottom = -size.y / 2;
    if (look == "car" || look == "vanto") {
        auto c = look == "vanto" ? car(hex("c3202e"), "VANTO") : car(CAR_COLORS[rng.randi() % 7u]);
        c->set_position({0, bottom, 0});
        root->add(std::move(c));
    } else if (look == "bus") {
        // The body gives up 0.5 at the bottom to make room for the wheels. With size.y = 3 it
        // spans -1.0 to 1.5, and the wheels, centred at -1.0, span -1.5 to -0.5, half of them
        // below the body.
        part(root.get(), box(size - Vec3(0, 0.5f, 0)), std(hex("ffc21a"), 0.4, 0.2), {0, 0.25f, 0});
        auto tyre = std(hex("121216"), 0.9);
        auto stripe = std(hex("1d1236"), 0.6);
        for (float x : {-1.0f, 1.0f}) {
            // Six windows a side. With size.z = 12 the first is centred at -4.4 and the step is 9
            // / 5 = 1.8, so the last is at 4.6 and the 1.2 long panes stand 0.6 apart.
            for (int i = 0; i < 6; ++i)
                part(root.get(), box({0.04f, 0.8f, 1.2f}), glass(),
                     {x * (size.x / 2 + 0.01f), 0.18f * size.y, -size.z / 2 + 1.6f + i * (size.z - 3.0f) / 5.0f});
            part(root.get(), box({0.04f, 0.12f, size.z - 0.4f}), stripe, {x * (size.x / 2 + 0.02f), -0.08f * size.y, 0});
            for (float z : {-0.32f * size.z, 0.3f * size.z})
                part(root.get(), cyl(0.5, 0.5, 0.35, 14), tyre, {0.42f * x * size.x, bottom + 0.5f, z}, {0, 0, PI_F / 2});
        }
        part(root.get(), box({size.x - 0.3f, 0.9f, 0.04f}), glass(), {0, 0.15f * size.y, -size.z / 2 - 0.01f});
        placed(plain_text("WESTSIDE HIGH", hex("1d1236"), 80), root.get(), {size.x / 2 + 0.03f, -0.25f * size.y, 0}, {0, PI_F / 2, 0});
    } else if (look == "freight") {
        part(root.get(), box(size - Vec3(0, 0.6f, 0)), painted_or("wood_planks", hex("a8442e"), 1.4, std(hex("a8442e"), 0.7, 0.3)),
             {0, 0.3f, 0});
        auto bogie = std(hex("23232b"), 0.7, 0.5);
        for (float z : {-0.35f * size.z, 0.35f * size.z}) part(root.get(), box({0.8f * size.x, 0.6f, 2.4f}), bogie, {0, bottom + 0.3f, z});
        auto rib = std(hex("7a2f22"), 0.6, 0.3);
        // A length of 10 gives int(6.25) = 6 ribs, centred from -4.2 to 3.8. They stand out 0.02
        // from the side, which is why the lettering below is held 0.08 off.
        int ribs = int(size.z / 1.6f);
        for (int i = 0; i < ribs; ++i) part(root.get(), box({size.x + 0.04f, size.y - 0.8f, 0.1f}), rib, {0, 0.3f, -size.z / 2 + 0.8f + 1.6f * i});
        placed(sign_label("OKU FREIGHT", hex("ffe14d"), 110), root.get(), {size.x / 2 + 0.08f, 0.4f, 0}, {0, PI_F / 2, 0});
    } else if (look == "arm") {
        auto steel = std(hex("e0a33a"), 0.45, 0.6);
        part(root.get(), box({size.x, 0.35f * size.y, size.z}), steel, {0, 0.32f * size.y, 0});
        for (float z : {-0.42f * size.z, 0.42f * size.z}) part(root.get(), box({size.x, 0.25f * size.y, 0.15f * size.z}), steel, {0, -0.2f * size.y, z});
        auto plate = std(hex("b37a22"), 0.5, 0.6);
        int plates = int(size.x / 1.2f);
        for (int i = 0; i < plates; ++i)
            part(root.get(), box({0.1f, 0.6f * size.y, 0.85f * size.z}), plate, {-size.x / 2 + 0.6f + 1.2f * i, 0, 0}, {i % 2 ? 0.6f : -0.6f, 0, 0});
        auto lamp = std(hex("ff4d5e"), 0.3, 0, 4.0);
        for (float x : {-1.0f, 1.0f}) part(root.get(), sphere(0.18, 8), lamp, {x * (size.x / 2 - 0.2f), size.y / 2 + 0.15f, 0});
    } else if (look == "lift") {
        part(root.get(), box(size), painted_or("wood_planks", Color(1, 1, 1, 1), 1.5, std(hex("8a5a2b"))), Vec3(0.0f));
        auto steel = std(hex("d8dbe6"), 0.3, 0.85);
        // Rails close both x sides and the +z side, and the -z side stays open as the way on.
        for (float x : {-1.0f, 1.0f}) part(root.get(), box({0.06f, 1.1f, size.z}), steel, {x * size.x / 2, 0.6f, 0});
        part(root.get(), box({size.x, 1.1f, 0.06f}), steel, {0, 0.6f, size.z / 2});
        part(root.get(), box({size.x, 0.06f, 0.06f}), steel, {0, 1.15f, size.z / 2});
        auto cable = std(hex("2a2836"), 0.4, 0.8);
        for (float x : {-1.0f, 1.0f}) part(root.get(), cyl(0.02, 0.02, 40, 4), cable, {0.45f * x * size.x, 20.0f, 0});
    } else if (look == "plank") {
        part(root.get(), box(size), painted_or("wood_planks", hex("d9b98a"), 1.2, std(hex("8a5a2b"))), Vec3(0.0f));
    } else if (look == "speaker") {
        part(root.get(), box(size), std(hex("1d1d24"), 0.6), Vec3(0.0f));
        double s = std::min(size.x, size.z);
        part(root.get(), cyl(0.38 * s, 0.3 * s, 0.1, 20), std(hex("3a3a48"), 0.3, 0.6), {0, size.y / 2 + 0.04f, 0});
        part(root.get(), cyl(0.12 * s, 0.12 * s, 0.14, 14), std(hex("b06bff"), 0.3, 0, 2.0), {0, size.y / 2 + 0.08f, 0});
    } else if (auto inner = WorldProps::ride_look(look, size, rng)) {
        // WorldProps is asked after the kit's own names, so a name handled above takes precedence.
        // The inner node gets a name that keeps it apart from the root, which is already called
        // "Look".
        inner->set_name("LookInner");
        root->add(std::move(inner));
    } else {
        // Without a themed look of its own, the platform shows a plain box of its size.
        part(root.get(), box(size), std(hex("9a96ac"), 0.6), Vec3(0.0f));
    }
    return root;
}
