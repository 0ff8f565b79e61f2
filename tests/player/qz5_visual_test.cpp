// The hero's look without the animated rig: which look the arguments and files choose, the
// primitive figure's pieces with their sizes and colours, the split of a body model onto its
// joints, the hats and their swapping, and the pose of each controller state, flips and squash.
#include "player/qz5_visual.h"

#include "engine/io/paths.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

constexpr double DT = 1.0 / 60.0;
constexpr double PI = 3.14159265358979323846;

// Each channel is rounded, not cut off: a byte such as b3 (179) kept as a float fraction can come
// back as 178.99999, and a plain cast would print b2. The buffer takes six digits and the
// terminator, so the channels must lie within 0 and 1.
std::string hex_of(const eng::Color& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", (int)std::lround(c.r * 255), (int)std::lround(c.g * 255),
                  (int)std::lround(c.b * 255));
    return buf;
}

// Looks at the override alone. The result is null when the mesh has no override or one of another
// material class, so a check that may meet either should assert on it first.
eng::StandardMaterial3D* std_mat(eng::MeshInstance3D* m) {
    return dynamic_cast<eng::StandardMaterial3D*>(m->material_override.get());
}

void expect_near(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A model file as a reader would give it: loose meshes under a root, some nested.
eng::Node3D* fake_model(const std::filesystem::path& path) {
    auto* root = new eng::Node3D("Model");
    auto mesh = [](eng::Node3D* parent, const char* name, const Vec3& at) {
        auto* m = new eng::MeshInstance3D(std::make_shared<eng::BoxMesh>(Vec3(0.1f)));
        m->set_name(name);
        m->set_position(at);
        parent->add_child(m);
        return m;
    };
    // One reader serves both files, so the file name decides which model comes back. The root is
    // returned without a parent.
    if (path.filename() == "qz5_hat.glb") {
        mesh(root, "HatMesh", {0, 1.9f, 0});
        return root;
    }
    // The positions are picked close to the borders between body parts. Face at 1.06 and Neck at
    // 1.02 bracket the line between head and torso, and EdgeArm sits a little inside and above the
    // left arm joint yet must still go to the arm.
    mesh(root, "Shin", {-0.1f, 0.3f, 0});
    mesh(root, "Torso", {0, 0.8f, 0});
    mesh(root, "UpperArm", {0.3f, 0.8f, 0});
    mesh(root, "EdgeArm", {-0.24f, 0.99f, 0});
    mesh(root, "Face", {0, 1.06f, 0});
    mesh(root, "Neck", {0, 1.02f, 0});
    // The group's own offset matters here: Hair is 0.6 in the group but 1.0 + 0.6 = 1.6 from the
    // feet. Sorting by local position would put both nested meshes on the wrong part.
    auto* group = new eng::Node3D("Group");
    group->set_position({0, 1.0f, 0});
    root->add_child(group);
    mesh(group, "Hair", {0, 0.6f, 0});       // 1.6 from the feet: head
    mesh(group, "Boot", {0.12f, -0.9f, 0});  // 0.1 from the feet: right leg
    return root;
}

// Holds a hero in a small scene with an empty data folder of its own. A test writes the files it
// wants, sets the loader, calls make, then sets the hero's fields by hand and steps the look with
// frames.
struct Look : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;
    QZ5Visual* vis = nullptr;
    std::filesystem::path data;
    // The model reader each look is made with; empty uses the glTF reader.
    std::function<eng::Node3D*(const std::filesystem::path&)> loader;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qz5look-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer,
        // and tmpl holds the real folder name only after this call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        data = tmpl;
        eng::set_data_dir(data);
        GreyboxMain::user_args.clear();
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        hero = new QZ5Player();
        world->add_child(hero);
        // The tests write state, speed and clock straight into the hero, so its own physics step
        // must not change them between frames.
        hero->set_physics_process(false);
    }
    // The arguments and the data folder are global to the process. Left as they are, they would
    // decide the look in whichever test runs next.
    void TearDown() override {
        GreyboxMain::user_args.clear();
        eng::set_data_dir({});
        // With an error code remove_all reports a failed delete there instead of throwing, so
        // cleaning up cannot fail a test.
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    // The arguments and the loader have to be in place before setup, because setup chooses and
    // builds the figure. A look that is added without it stays empty, as NoPlayerNoPose checks.
    void make(std::vector<std::string> args = {}) {
        GreyboxMain::user_args = std::move(args);
        vis = hero->add_with<QZ5Visual>([this](QZ5Visual* v) { v->model_loader = loader; });
        vis->setup(hero);
    }
    // The content is no real model. It is enough for the file to exist when fake_model stands in
    // for the reader, and it makes the glTF reader fail when the loader is empty.
    void file(const char* relative) {
        auto p = data / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "glTF";
    }
    // Steps the look directly by a fixed 1/60 s, so the results do not depend on real time: 90
    // frames are 1.5 s. The hero's state_time does not advance here.
    void frames(int n) {
        for (int i = 0; i < n; ++i) vis->_process(DT);
    }
    // Gives null both when no child has the name and when the child found is not a mesh.
    eng::MeshInstance3D* mesh_at(eng::Node3D* parent, const char* name) {
        return dynamic_cast<eng::MeshInstance3D*>(parent->find_child(name, false));
    }
    // Where a node stands in the look's frame.
    Vec3 in_look(eng::Node3D* n) { return vis->to_local(n->get_global_position()); }
};

}  // namespace

// ---------------------------------------------------------------- choosing the look

TEST_F(Look, ArgumentsAndFilesChooseTheLook) {
    struct Case {
        std::vector<std::string> args;
        bool body_file, loader;
        bool model;
    };
    const Case cases[] = {
        {{}, false, true, false},            // no file: primitive
        {{}, true, true, true},              // file and a reader: the split body model
        {{"--pieces"}, true, true, true},    // the rig is skipped; the model stays
        {{"--standin"}, true, true, false},  // primitive even with every file present
        {{}, true, false, false},            // a file that cannot be read: primitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.size() << c.body_file << c.loader);
        std::filesystem::remove_all(data / "assets");
        if (c.body_file) file(QZ5Visual::MODEL);
        // A null function pointer makes an empty std::function, which selects the glTF reader.
        loader = c.loader ? fake_model : nullptr;
        make(c.args);
        EXPECT_EQ(vis->_model, c.model);
        EXPECT_EQ(vis->anim64, nullptr);
        ASSERT_NE(vis->_pivot, nullptr);
        // The pivot's height tells the two figures apart: joint positions are measured from it, so
        // each figure has its own set of joint offsets.
        EXPECT_FLOAT_EQ(vis->_pivot->get_position().y, c.model ? 0.9f : 0.95f);
        // The next case adds a new look to the same hero, so this one has to go first.
        eng::Node::free_now(vis);
    }
}

// ---------------------------------------------------------------- primitive figure

TEST_F(Look, PrimitiveFigurePiecesSizesAndColours) {
    make();
    eng::Node3D* pv = vis->_pivot;
    // Positions are local to the parent, not measured from the feet. The sole, for example, is at
    // 0.95 (pivot) - 0.05 (leg joint) - 0.88 = 0.02 above the look's origin.
    struct Piece {
        eng::Node3D* parent;
        const char* name;
        const char* kind;  // box / sphere / capsule / cylinder / torus
        Vec3 size;         // box: size; sphere: r; capsule / cylinder: r, h; torus: inner, outer
        const char* colour;
        Vec3 at;
    };
    // The face is on the -z side and the hood on +z. The eyes reach to z = -0.215 - 0.05 = -0.265
    // and the pupils to -0.255 - 0.026 = -0.281, so the pupils show in front of the white. Limb
    // pieces are sampled from one side or the other; the joints are checked on both.
    const Piece pieces[] = {
        {pv, "Torso", "capsule", {0.34f, 0.85f, 0}, "b3202d", {0, 0.3f, 0}},
        {pv, "Pocket", "box", {0.36f, 0.16f, 0.06f}, "9e1825", {0, 0.16f, -0.31f}},
        {pv, "Hood", "sphere", {0.2f, 0, 0}, "b3202d", {0, 0.72f, 0.2f}},
        {pv, "DrawstringL", "box", {0.025f, 0.22f, 0.025f}, "f4f1ea", {-0.07f, 0.5f, -0.32f}},
        {pv, "DrawstringR", "box", {0.025f, 0.22f, 0.025f}, "f4f1ea", {0.07f, 0.5f, -0.32f}},
        {pv, "Head", "sphere", {0.25f, 0, 0}, "6e4429", {0, 0.88f, 0}},
        {pv, "Nose", "box", {0.07f, 0.08f, 0.1f}, "6e4429", {0, 0.86f, -0.25f}},
        {pv, "EyeL", "sphere", {0.05f, 0, 0}, "ffffff", {-0.09f, 0.93f, -0.215f}},
        {pv, "EyeR", "sphere", {0.05f, 0, 0}, "ffffff", {0.09f, 0.93f, -0.215f}},
        {pv, "PupilL", "sphere", {0.026f, 0, 0}, "15131a", {-0.09f, 0.93f, -0.255f}},
        {pv, "PupilR", "sphere", {0.026f, 0, 0}, "15131a", {0.09f, 0.93f, -0.255f}},
        {pv, "EarCupL", "cylinder", {0.12f, 0.1f, 0}, "16141b", {-0.28f, 0.88f, 0}},
        {pv, "EarCupR", "cylinder", {0.12f, 0.1f, 0}, "16141b", {0.28f, 0.88f, 0}},
        {pv, "Headband", "torus", {0.26f, 0.31f, 0}, "16141b", {0, 0.9f, 0}},
        {vis->_arm_l, "Limb", "capsule", {0.09f, 0.71f, 0}, "b3202d", {0, -0.31f, 0}},
        {vis->_arm_r, "Hand", "sphere", {0.085f, 0, 0}, "6e4429", {0, -0.66f, 0}},
        {vis->_leg_l, "Limb", "capsule", {0.11f, 0.96f, 0}, "2b3a55", {0, -0.425f, 0}},
        {vis->_leg_r, "Sole", "box", {0.2f, 0.1f, 0.36f}, "f4f1ea", {0, -0.88f, -0.06f}},
        {vis->_leg_l, "Sneaker", "box", {0.18f, 0.1f, 0.3f}, "c3202e", {0, -0.8f, -0.04f}},
    };
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.name);
        eng::MeshInstance3D* m = mesh_at(p.parent, p.name);
        ASSERT_NE(m, nullptr);
        expect_near(m->get_position(), p.at);
        auto* mat = std_mat(m);
        ASSERT_NE(mat, nullptr);
        EXPECT_EQ(hex_of(mat->albedo_color), p.colour);
        // Copied to a string so that == compares the text; on two char pointers it would compare
        // addresses.
        std::string kind = p.kind;
        if (kind == "box") {
            auto* b = dynamic_cast<eng::BoxMesh*>(m->mesh.get());
            ASSERT_NE(b, nullptr);
            expect_near(b->size, p.size);
        } else if (kind == "sphere") {
            auto* s = dynamic_cast<eng::SphereMesh*>(m->mesh.get());
            ASSERT_NE(s, nullptr);
            EXPECT_FLOAT_EQ(s->radius, p.size.x);
            // A sphere mesh has a height separate from its radius; twice the radius makes it
            // round. Flattened pieces such as the hood get their shape from the node's scale.
            EXPECT_FLOAT_EQ(s->height, 2 * p.size.x);
        } else if (kind == "capsule") {
            auto* c = dynamic_cast<eng::CapsuleMesh*>(m->mesh.get());
            ASSERT_NE(c, nullptr);
            EXPECT_FLOAT_EQ(c->radius, p.size.x);
            EXPECT_FLOAT_EQ(c->height, p.size.y);
        } else if (kind == "cylinder") {
            auto* c = dynamic_cast<eng::CylinderMesh*>(m->mesh.get());
            ASSERT_NE(c, nullptr);
            EXPECT_FLOAT_EQ(c->top_radius, p.size.x);
            EXPECT_FLOAT_EQ(c->bottom_radius, p.size.x);
            EXPECT_FLOAT_EQ(c->height, p.size.y);
        } else {
            // Whatever is not named above is taken for a torus, so a row with a new kind needs its
            // own branch or it fails at this cast.
            auto* t = dynamic_cast<eng::TorusMesh*>(m->mesh.get());
            ASSERT_NE(t, nullptr);
            EXPECT_FLOAT_EQ(t->inner_radius, p.size.x);
            EXPECT_FLOAT_EQ(t->outer_radius, p.size.y);
        }
    }
    // Joints, left at -x.
    expect_near(vis->_arm_l->get_position(), {-0.42f, 0.55f, 0});
    expect_near(vis->_arm_r->get_position(), {0.42f, 0.55f, 0});
    expect_near(vis->_leg_l->get_position(), {-0.16f, -0.05f, 0});
    expect_near(vis->_leg_r->get_position(), {0.16f, -0.05f, 0});
    // The joint stands at the centre of the Head sphere, but that sphere hangs on the pivot. The
    // joint is left free for the hat, which the hat tests rely on when they count its children.
    expect_near(vis->_head->get_position(), {0, 0.88f, 0});
    // The notes of the table: the hood is squashed, the headphones turned onto their side.
    expect_near(mesh_at(pv, "Hood")->get_scale(), {1.2f, 0.7f, 0.8f});
    for (const char* n : {"EarCupL", "EarCupR"}) {
        SCOPED_TRACE(n);
        // Turned 90 degrees about z: the local up axis lies along -x.
        expect_near(mesh_at(pv, n)->get_transform().basis[1], {-1, 0, 0});
    }
    // The headband's ring stands in the x-y plane, over the head from ear cup to ear cup: its
    // axis points front to back, not along x (a ring through the face).
    const eng::Mat3 band = mesh_at(pv, "Headband")->get_transform().basis;
    // Column 1 is the ring's own axis. Either sign is accepted because a ring looks the same from
    // both sides.
    EXPECT_NEAR(std::abs(band[1].z), 1.0f, 1e-5f);
    EXPECT_NEAR(band[0].x, 1.0f, 1e-5f);
    // The hands and shoes swing with their limbs.
    EXPECT_EQ(mesh_at(vis->_arm_l, "Hand")->get_parent(), vis->_arm_l);
    EXPECT_EQ(mesh_at(vis->_leg_r, "Sneaker")->get_parent(), vis->_leg_r);
}

// ---------------------------------------------------------------- split body model

TEST_F(Look, SplitBodyModelSortsMeshesOntoJointsKeepingTheirPlace) {
    file(QZ5Visual::MODEL);
    loader = fake_model;
    make();
    ASSERT_TRUE(vis->_model);
    // These are offsets from a pivot 0.9 above the feet, so the arm joints are at 0.98, the leg
    // joints at 0.5 and the head joint at 1.05.
    expect_near(vis->_arm_l->get_position(), {-0.26f, 0.08f, 0});
    expect_near(vis->_arm_r->get_position(), {0.26f, 0.08f, 0});
    expect_near(vis->_leg_l->get_position(), {-0.12f, -0.4f, 0});
    expect_near(vis->_leg_r->get_position(), {0.12f, -0.4f, 0});
    expect_near(vis->_head->get_position(), {0, 0.15f, 0});
    struct Case {
        const char* name;
        eng::Node3D* joint;
        Vec3 at;  // from the feet, as authored
    };
    const Case cases[] = {
        {"Shin", vis->_leg_l, {-0.1f, 0.3f, 0}},     {"Torso", vis->_pivot, {0, 0.8f, 0}},
        {"UpperArm", vis->_arm_r, {0.3f, 0.8f, 0}},  {"EdgeArm", vis->_arm_l, {-0.24f, 0.99f, 0}},
        {"Face", vis->_head, {0, 1.06f, 0}},         {"Neck", vis->_pivot, {0, 1.02f, 0}},
        {"Hair", vis->_head, {0, 1.6f, 0}},          {"Boot", vis->_leg_r, {0.12f, 0.1f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* m = mesh_at(c.joint, c.name);
        ASSERT_NE(m, nullptr);
        // Compared in the look's frame, since moving a mesh to a joint changes its local position.
        // Shin at (-0.1, 0.3) under a joint at (-0.12, 0.5) needs the local offset (0.02, -0.2) to
        // stay where it was.
        expect_near(in_look(m), c.at);
    }
    // The emptied model root is gone.
    EXPECT_EQ(vis->find_child("Model"), nullptr);
    EXPECT_EQ(vis->find_child("Group"), nullptr);
}

TEST_F(Look, HatsOnTheSplitBodyModel) {
    file(QZ5Visual::MODEL);
    loader = fake_model;
    make();
    ASSERT_TRUE(vis->_model);
    // No hat model: the primitive bucket, 1.45 times larger, 0.56 above the head joint.
    vis->set_hat("bucket");
    expect_near(vis->_hat->get_position(), {0, 0.56f, 0});
    expect_near(vis->_hat->get_scale(), Vec3(1.45f));
    EXPECT_NE(mesh_at(vis->_hat, "Brim"), nullptr);

    // The file appears after setup, and the next set_hat already uses it, so the hat model is
    // looked for when a hat is put on.
    file(QZ5Visual::HAT_MODEL);
    vis->set_hat("gold");
    // The hat model is authored from the feet, not from the head. The head joint is at 1.05, so
    // the hat's origin lands at 1.05 - 1.12 = -0.07 and HatMesh, authored at 1.9, ends up at 1.83.
    expect_near(vis->_hat->get_position(), {0, -1.12f, 0});
    expect_near(vis->_hat->get_scale(), Vec3(1.0f));
    ASSERT_EQ(vis->_hat->get_child_count(), 1);
    auto* model = dynamic_cast<eng::Node3D*>(vis->_hat->get_child(0));
    expect_near(model->get_transform().basis[2], {0, 0, -1});  // half a turn about the vertical
    auto* hat_mesh = dynamic_cast<eng::MeshInstance3D*>(model->find_child("HatMesh"));
    ASSERT_NE(hat_mesh, nullptr);
    // The gold look is laid over the model's mesh as an override, with values that differ slightly
    // from those of the primitive gold hat.
    auto* gold = std_mat(hat_mesh);
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(hex_of(gold->albedo_color), "d4a514");
    EXPECT_FLOAT_EQ(gold->metallic, 0.85f);
    EXPECT_FLOAT_EQ(gold->roughness, 0.28f);

    // The other hats stay primitive; the headphones leave the head bare.
    vis->set_hat("crown");
    expect_near(vis->_hat->get_scale(), Vec3(1.45f));
    EXPECT_NE(mesh_at(vis->_hat, "Band"), nullptr);
    vis->set_hat("cans");
    EXPECT_EQ(vis->_hat->get_child_count(), 0);
    // The head joint holds its model pieces and one hat node.
    int hats = 0;
    // The model's head pieces are meshes and the hat node is not, so counting the non-meshes
    // counts the hats. A set_hat that left the old hat behind would give more than one after four
    // swaps.
    for (eng::Node* n : vis->_head->get_children()) hats += dynamic_cast<eng::MeshInstance3D*>(n) ? 0 : 1;
    EXPECT_EQ(hats, 1);
    EXPECT_NE(mesh_at(vis->_head, "Face"), nullptr);
}

// ---------------------------------------------------------------- hats

TEST_F(Look, PrimitiveHatsAndSwapping) {
    make();
    struct Case {
        const char* id;
        std::vector<const char*> pieces;
        const char* colour;
    };
    // An id without pieces, known or not, gives an empty hat node and no error. The bucket comes
    // again at the end to show that a hat can return after an empty one. A null colour is fine
    // only while the piece list is empty, as it is then never compared.
    const Case cases[] = {
        {"bucket", {"Brim", "Crown"}, "8c1c2c"},
        {"gold", {"Brim", "Crown"}, "c9a24a"},
        {"durag", {"Cap", "Tail"}, "121216"},
        {"crown", {"Band", "Spike0", "Spike1", "Spike2", "Spike3", "Spike4", "Spike5"}, "e8b931"},
        {"cans", {}, nullptr},
        {"tophat", {}, nullptr},
        {"bucket", {"Brim", "Crown"}, "8c1c2c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        vis->set_hat(c.id);
        // Never more than one hat, always on the head joint, 0.2 m above it.
        ASSERT_EQ(vis->_head->get_child_count(), 1);
        EXPECT_EQ(vis->_head->get_child(0), vis->_hat);
        expect_near(vis->_hat->get_position(), {0, 0.2f, 0});
        ASSERT_EQ(vis->_hat->get_child_count(), (int)c.pieces.size());
        for (const char* n : c.pieces) {
            auto* m = mesh_at(vis->_hat, n);
            ASSERT_NE(m, nullptr) << n;
            EXPECT_EQ(hex_of(std_mat(m)->albedo_color), c.colour);
        }
    }
    // The headphones are built into the figure whatever the hat.
    vis->set_hat("cans");
    // The headband hangs on the pivot, outside the hat node, so swapping hats does not touch it.
    EXPECT_NE(mesh_at(vis->_pivot, "Headband"), nullptr);
}

TEST_F(Look, PrimitiveHatShapes) {
    make();
    vis->set_hat("bucket");
    // The two parts overlap, so no gap shows: the brim spans -0.04 to 0 and the crown 0.08 - 0.11
    // = -0.03 up to 0.19.
    auto* brim = dynamic_cast<eng::CylinderMesh*>(mesh_at(vis->_hat, "Brim")->mesh.get());
    auto* crown = dynamic_cast<eng::CylinderMesh*>(mesh_at(vis->_hat, "Crown")->mesh.get());
    EXPECT_FLOAT_EQ(brim->top_radius, 0.42f);
    EXPECT_FLOAT_EQ(brim->height, 0.04f);
    EXPECT_FLOAT_EQ(mesh_at(vis->_hat, "Brim")->get_position().y, -0.02f);
    EXPECT_FLOAT_EQ(crown->top_radius, 0.27f);
    EXPECT_FLOAT_EQ(crown->height, 0.22f);
    EXPECT_FLOAT_EQ(mesh_at(vis->_hat, "Crown")->get_position().y, 0.08f);

    vis->set_hat("gold");
    auto* gold = std_mat(mesh_at(vis->_hat, "Brim"));
    EXPECT_FLOAT_EQ(gold->metallic, 0.8f);
    EXPECT_FLOAT_EQ(gold->roughness, 0.3f);

    vis->set_hat("durag");
    auto* cap = mesh_at(vis->_hat, "Cap");
    // The cap must clear the head sphere of radius 0.25. Its centre is 0.2 - 0.12 = 0.08 above the
    // head's, and squashed to 0.75 it tops out at 0.08 + 0.199 = 0.279.
    EXPECT_FLOAT_EQ(dynamic_cast<eng::SphereMesh*>(cap->mesh.get())->radius, 0.265f);
    expect_near(cap->get_position(), {0, -0.12f, 0});
    expect_near(cap->get_scale(), {1.0f, 0.75f, 1.05f});
    auto* tail = mesh_at(vis->_hat, "Tail");
    expect_near(dynamic_cast<eng::BoxMesh*>(tail->mesh.get())->size, {0.12f, 0.35f, 0.03f});
    expect_near(tail->get_position(), {0, -0.28f, 0.27f});
    EXPECT_NEAR(tail->get_rotation().x, 0.3f, 1e-5);

    vis->set_hat("crown");
    auto* band = mesh_at(vis->_hat, "Band");
    EXPECT_FLOAT_EQ(dynamic_cast<eng::CylinderMesh*>(band->mesh.get())->top_radius, 0.24f);
    EXPECT_FLOAT_EQ(dynamic_cast<eng::CylinderMesh*>(band->mesh.get())->height, 0.12f);
    auto* m = std_mat(band);
    EXPECT_FLOAT_EQ(m->metallic, 0.9f);
    EXPECT_FLOAT_EQ(m->roughness, 0.25f);
    EXPECT_TRUE(m->emission_enabled);
    EXPECT_EQ(hex_of(m->emission), "6b4c00");
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        auto* spike = mesh_at(vis->_hat, ("Spike" + std::to_string(k)).c_str());
        // Six spikes stand 60 degrees apart, starting on the +z side: spike 0 is at x 0, z 0.21
        // and spike 1 at x 0.182, z 0.105.
        float a = (float)(k * PI / 3);
        expect_near(spike->get_position(), {0.21f * std::sin(a), 0.12f, 0.21f * std::cos(a)});
        expect_near(dynamic_cast<eng::BoxMesh*>(spike->mesh.get())->size, {0.07f, 0.16f, 0.07f});
        // Turned by a about the vertical.
        expect_near(spike->get_transform().basis[2], {std::sin(a), 0, std::cos(a)});
    }
}

// ---------------------------------------------------------------- pose

TEST_F(Look, StatesSettleOnTheirPose) {
    make();
    struct Case {
        const char* what;
        S state;
        const char* air_kind;
        int punch_step;
        double vy;
        double body_x, body_z;
        double arm_l, arm_r, leg_l, leg_r;
        double height;
    };
    // The angles are the resting goals in radians. The row with vy 0 gets the falling arms, so the
    // top of a jump already counts as falling.
    const Case cases[] = {
        {"idle", S::IDLE, "", 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"skid", S::SKID, "", 0, 0, 0.35, 0, -0.6, -0.6, 0, 0, 1},
        {"crouch", S::CROUCH, "", 0, 0, 0, 0, 0, 0, 0, 0, 0.68},
        {"crouch slide", S::CROUCH_SLIDE, "", 0, 0, 0, 0, 0, 0, 0, 0, 0.68},
        {"punch 0", S::PUNCH, "", 0, 0, 0, 0, 0.2, -1.55, 0, 0, 1},
        {"punch 1", S::PUNCH, "", 1, 0, 0, 0, -1.55, 0.2, 0, 0, 1},
        {"kick", S::PUNCH, "", 2, 0, 0, 0, 0.4, 0.4, 0, -1.5, 1},
        {"long", S::AIR, "long", 0, 0, -1.0, 0, -2.6, -2.6, 0, 0, 1},
        {"dive", S::AIR, "dive", 0, 0, -1.45, 0, -2.9, -2.9, 0, 0, 1},
        {"jump kick", S::AIR, "kick", 0, 0, 0, 0, 0, 0, 0, -1.6, 1},
        {"wall kick", S::AIR, "wall", 0, 0, 0, 0, -2.2, -2.2, 0, 0, 1},
        {"pole jump", S::AIR, "pole", 0, 0, 0, 0, -2.2, -2.2, 0, 0, 1},
        {"bonk", S::AIR, "bonk", 0, 0, 0.6, 0, -2.0, -2.0, 0, 0, 1},
        {"knocked back", S::AIR, "hurt", 0, 0, 0.6, 0, -2.0, -2.0, 0, 0, 1},
        {"rising", S::AIR, "jump", 0, 5, 0, 0, -0.9, -0.5, 0.4, -0.2, 1},
        {"falling", S::AIR, "fall", 0, -5, 0, 0, -1.6, -1.6, 0.4, -0.2, 1},
        {"double falling", S::AIR, "double", 0, 0, 0, 0, -1.6, -1.6, 0.4, -0.2, 1},
        {"wall", S::WALL, "", 0, 0, -0.2, 0, -1.5, -1.5, 0, 0, 1},
        {"hang", S::HANG, "", 0, 0, 0, 0, -3.0, -3.0, 0, 0, 1},
        {"climb", S::CLIMB, "", 0, 0, 0, 0, -3.0, -3.0, 0, 0, 1},
        {"pole", S::POLE, "", 0, 0, 0, 0, -2.4, -2.4, -0.4, -0.4, 1},
        {"slam fall", S::SLAM_FALL, "", 0, 0, 0, 0, -3.0, -3.0, 0, 0, 1},
        {"slam land", S::SLAM_LAND, "", 0, 0, 0, 0, 0, 0, 0, 0, 0.7},
        {"get-up", S::GETUP, "", 0, 0, 0, 0, 0, 0, 0, 0, 0.7},
        {"belly", S::BELLY, "", 0, 0, -1.5, 0, -2.9, -2.9, 0, 0, 1},
        {"hurt", S::HURT, "", 0, 0, 0.5, 0, 0, 0, 0, 0, 1},
    };
    // The pose is not reset between rows: each starts from the one before, so the 1.5 s must be
    // enough to settle from any neighbour's pose to within 1e-4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero->state = c.state;
        hero->air_kind = c.air_kind;
        hero->_punch_step = c.punch_step;
        hero->vy = c.vy;
        // A fixed clock suits these states because their goals are constant. Poses that move with
        // the clock have their own tests below.
        hero->state_time = 0.3;
        frames(90);
        EXPECT_NEAR(vis->_body_x, c.body_x, 1e-4);
        EXPECT_NEAR(vis->_body_z, c.body_z, 1e-4);
        EXPECT_NEAR(vis->_limbs[0], c.arm_l, 1e-4);
        EXPECT_NEAR(vis->_limbs[1], c.arm_r, 1e-4);
        EXPECT_NEAR(vis->_limbs[2], c.leg_l, 1e-4);
        EXPECT_NEAR(vis->_limbs[3], c.leg_r, 1e-4);
        EXPECT_NEAR(vis->_scale.y, c.height, 1e-4);
        // Half of the lost height goes into width: a crouch at 0.68 is 1 + 0.32 * 0.5 = 1.16 wide.
        EXPECT_NEAR(vis->_scale.x, 1 + (1 - c.height) * 0.5, 1e-4);
        // The joints carry the angles.
        EXPECT_NEAR(vis->_arm_l->get_transform().basis[1].z, std::sin(c.arm_l), 1e-4);
        EXPECT_NEAR(vis->_leg_r->get_transform().basis[1].z, std::sin(c.leg_r), 1e-4);
    }
}

TEST_F(Look, GaitDigAndSpinFollowTheStateClock) {
    make();
    // Running at 7.5 m/s: full gait.
    hero->state = S::RUN;
    hero->velocity = {7.5f, 0, 0};
    vis->_stride = 0.0;
    // Asks for the goal pose directly, without the smoothing that _process adds. The call is not a
    // pure read: it also advances _stride, so every extra call moves the gait on.
    QZ5Visual::Pose p = vis->_targets(DT);
    // One frame gives 7.5 / 60 * 2.2 = 0.275 rad, so the left arm is at -0.9 * sin(0.275) = -0.244
    // and the left leg at the opposite angle.
    double stride = 7.5 * DT * 2.2;
    EXPECT_NEAR(vis->_stride, stride, 1e-9);
    EXPECT_NEAR(p.body_x, -0.12, 1e-9);
    EXPECT_NEAR(p.arm_l, -0.9 * std::sin(stride), 1e-6);
    EXPECT_NEAR(p.leg_l, 0.9 * std::sin(stride), 1e-6);
    // Half speed: half the lean and the swing.
    hero->velocity = {0, 0, 3.75f};
    // The motion is now along z, which shows that the speed over the ground counts and not one
    // axis. The stride goes on from 0.275 to 0.4125, so the swing is checked against the stored
    // value.
    p = vis->_targets(DT);
    EXPECT_NEAR(p.body_x, -0.06, 1e-6);
    EXPECT_NEAR(p.arm_r, 0.45 * std::sin(vis->_stride), 1e-6);

    hero->state = S::DIG;
    hero->velocity = {0, 0, 0};
    hero->state_time = 0.1;
    p = vis->_targets(DT);
    // The arms work in opposite directions around -1.2 at 14 rad/s: at 0.1 s they are at about
    // -0.81 and -1.59.
    EXPECT_NEAR(p.arm_l, -1.2 + 0.4 * std::sin(1.4), 1e-9);
    EXPECT_NEAR(p.arm_r, -1.2 - 0.4 * std::sin(1.4), 1e-9);
    EXPECT_DOUBLE_EQ(p.height, 0.75);

    // The Bass Drop's spin: two whole turns over slam_spin_time (0.5 s).
    hero->state = S::SLAM_SPIN;
    hero->state_time = 0.125;
    p = vis->_targets(DT);
    // 0.125 s is a quarter of the spin time, and a quarter of 4 pi is pi.
    EXPECT_NEAR(p.spin, PI, 1e-9);
    EXPECT_DOUBLE_EQ(p.height, 0.8);
    hero->facing = 0.0;
    vis->_yaw = 0.0;
    frames(1);
    // The look faces +z, half a turn from the hero's facing.
    Vec3 z = vis->get_transform().basis[2];
    // With facing and yaw both at 0, the half turn seen here comes from the spin. Normalizing
    // takes out any scale from the squashed height.
    EXPECT_NEAR(glm::normalize(z).z, -1.0f, 1e-5);
}

TEST_F(Look, FlipsTakeTheirAngleAtOnceAndNeverSpinBack) {
    make();
    struct Flip {
        const char* kind;
        double k;
        double x, z;
    };
    const Flip flips[] = {
        {"triple", 0.475, -PI, 0},
        {"triple", 0.95, -2 * PI, 0},
        {"backflip", 1.5, 2 * PI, 0},
        {"side", 0.5, 0, PI},
        {"side", 1.0, 0, 2 * PI},
    };
    for (const Flip& f : flips) {
        SCOPED_TRACE(testing::Message() << f.kind << " " << f.k);
        hero->state = S::AIR;
        hero->air_kind = f.kind;
        hero->state_time = f.k;
        // A single frame is the point: a smoothed angle would still lag far behind, while a flip
        // must match its clock exactly.
        frames(1);
        EXPECT_NEAR(vis->_body_x, f.x, 1e-9);
        EXPECT_NEAR(vis->_body_z, f.z, 1e-9);
        // Picks out the whole turns (2 pi is about 6.28) and skips the half turns. Smoothing an
        // unwrapped 2 pi back to 0 would show the hero spinning backwards after landing.
        if (std::fabs(f.x) > 6 || std::fabs(f.z) > 6) {
            // Landed after a whole turn: it is wrapped to about 0 before the smoothing.
            hero->state = S::IDLE;
            frames(1);
            EXPECT_NEAR(vis->_body_x, 0.0, 1e-5);
            EXPECT_NEAR(vis->_body_z, 0.0, 1e-5);
        }
    }
}

TEST_F(Look, FacingIsFollowedByTheShorterAngle) {
    hero->facing = 3.0;
    make();
    // Setup takes over the hero's facing at once, so a new look does not swing round from 0.
    EXPECT_DOUBLE_EQ(vis->_yaw, 3.0);
    hero->facing = -3.0;  // 0.28 rad away across pi
    frames(1);
    double f = 1.0 - std::exp(-20.0 * DT);
    // The plain difference is -6, and remainder folds it to -6 + 2 pi = 0.283. With f = 0.283 the
    // first frame moves the yaw by about 0.080 to 3.080, past pi later on instead of back through
    // 0.
    double step = std::remainder(-3.0 - 3.0, 2 * PI);
    EXPECT_NEAR(vis->_yaw, 3.0 + step * f, 1e-9);
    EXPECT_GT(vis->_yaw, 3.0);
}

TEST_F(Look, LandingSquashesAndRecovers) {
    make();
    struct Case {
        double impact, squash;
    };
    // The rows fit impact / 18 held between 0 and 0.45: 4.5 gives 0.25, 18 and 40 hit the cap, and
    // a negative impact gives none. Each landing replaces the squash of the one before.
    for (const Case& c : {Case{18.0, 0.45}, Case{40.0, 0.45}, Case{4.5, 0.25}, Case{-3.0, 0.0}}) {
        SCOPED_TRACE(c.impact);
        hero->landed.emit(c.impact);
        EXPECT_NEAR(vis->_squash, c.squash, 1e-9);
    }
    hero->landed.emit(18.0);
    frames(1);
    // Lower and wider at once, toward height 0.55 and width 1.225.
    EXPECT_LT(vis->_scale.y, 1.0f);
    EXPECT_GT(vis->_scale.x, 1.0f);
    // Height and width ease at the same rate, so their relation holds on the way and not only at
    // the goal.
    EXPECT_NEAR(vis->_scale.x - 1.0, (1.0 - vis->_scale.y) * 0.5, 1e-5);
    // Ten frames are 0.167 s and would still be inside the squash; eleven are 0.183 s.
    frames(10);  // 11 frames: past 0.18 s
    EXPECT_DOUBLE_EQ(vis->_squash, 0.0);
    // The squash has ended, but the scale still needs time to ease back to 1.
    frames(60);
    EXPECT_NEAR(vis->_scale.y, 1.0f, 1e-5);
}

TEST_F(Look, NoPlayerNoPose) {
    // Added without the setup call that make does. Both a frame and a hat change must cope with
    // the missing figure.
    vis = new QZ5Visual();
    hero->add_child(vis);
    frames(5);  // nothing set up: nothing to pose, nothing built
    EXPECT_EQ(vis->get_child_count(), 0);
    vis->set_hat("bucket");
    EXPECT_EQ(vis->_hat, nullptr);
}
