// Building the hero's look (primitive figure or split body model), its hats, and the pose of
// every frame from the controller's state, squash and facing.
#include "player/qz5_visual.h"

#include "core/game_args.h"
#include "engine/io/paths.h"
#include "engine/render/gltf_loader.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "player/anim64_player.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using eng::Vec3;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

// Brings an angle into the half-turn range from -PI up to but not including PI. fmod keeps the
// sign of its input, so a negative remainder needs one more turn: -4 gives -0.858, then 5.425,
// then 2.283.
double wrap(double a) {
    a = std::fmod(a + PI, TAU);
    if (a < 0) a += TAU;
    return a - PI;
}

// Share of the remaining distance to cover in one frame. For a fixed target, two steps of dt / 2
// cover the same share as one of dt, so the easing does not depend on frame rate. At rate 20 and
// dt 1/60 it is about 0.28; a dt of 0 moves nothing, and a long frame approaches 1 without
// overshooting.
double smooth(double rate, double dt) { return 1.0 - std::exp(-rate * dt); }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

eng::Ref<eng::Mesh> sphere(float r) {
    auto m = std::make_shared<eng::SphereMesh>();
    m->radius = r;
    m->height = 2.0f * r;
    m->radial_segments = 24;
    m->rings = 12;
    return m;
}

eng::Ref<eng::Mesh> box(const Vec3& size) { return std::make_shared<eng::BoxMesh>(size); }

eng::Ref<eng::Mesh> cylinder(float r, float h) { return std::make_shared<eng::CylinderMesh>(r, r, h, 24); }

eng::Ref<eng::Mesh> capsule(float r, float h) {
    auto m = std::make_shared<eng::CapsuleMesh>(r, h);
    m->radial_segments = 24;
    m->rings = 6;
    return m;
}

// The node is returned so that a caller can chain a scale or rotation onto the new piece.
eng::MeshInstance3D* piece(eng::Node3D* parent, const std::string& name, eng::Ref<eng::Mesh> mesh,
                           eng::Ref<eng::Material> mat, const Vec3& at) {
    auto* mi = parent->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* mi) {
        mi->set_name(name);
        mi->material_override = std::move(mat);
        mi->set_position(at);
    }, std::move(mesh));
    return mi;
}

eng::Ref<eng::Material> metal(const char* hex, float metallic, float roughness) {
    auto m = std::make_shared<eng::StandardMaterial3D>(eng::Color::html(hex));
    m->metallic = metallic;
    m->roughness = roughness;
    return m;
}

// The transform of `n` in the space of its ancestor `top` (identity when n is top).
eng::Transform3D relative_to(const eng::Node3D* n, const eng::Node3D* top) {
    eng::Transform3D t;
    // Each ancestor's transform is multiplied on the left, so a node under A under top yields A *
    // n. The walk leaves out top's own transform, and it runs to the root if top is not an
    // ancestor.
    for (const eng::Node3D* at = n; at && at != top; at = at->get_parent_node3d()) t = at->get_transform() * t;
    return t;
}

}  // namespace

QZ5Visual::QZ5Visual() : eng::Node3D("QZ5Visual") {}

std::unique_ptr<eng::Node3D> QZ5Visual::_load_model(const std::filesystem::path& f) const {
    // Both loaders hand over a raw pointer; wrapping it here frees the tree if the caller drops it
    // before placing it.
    return std::unique_ptr<eng::Node3D>(model_loader ? model_loader(f) : eng::load_gltf(f));
}

QZ5Visual::~QZ5Visual() = default;

bool QZ5Visual::_rig_available() { return Anim64Player::available(); }

bool QZ5Visual::_has_arg(const std::string& key) {
    return GameArgs::has(key);
}

bool QZ5Visual::_data_file_exists(const char* relative) {
    std::optional<std::filesystem::path> p = eng::data_path(relative);
    // The error_code overload makes a failed lookup return false instead of throwing. A directory
    // at that path also counts as no file.
    std::error_code ec;
    return p && std::filesystem::is_regular_file(*p, ec);
}

eng::Ref<eng::Material> QZ5Visual::_mat(const char* hex) {
    return std::make_shared<eng::StandardMaterial3D>(eng::Color::html(hex));
}

// An empty node used as a hinge: whatever hangs below it swings about this point when _pose
// rotates it.
eng::Node3D* QZ5Visual::_joint(eng::Node3D* parent, const char* name, const Vec3& at) {
    auto* j = parent->add_with<eng::Node3D>([&](eng::Node3D* j) {
        j->set_position(at);
    }, name);
    return j;
}

// ---------------------------------------------------------------- choosing the look

void QZ5Visual::setup(QZ5Player* p) {
    player = p;
    // Without a player nothing is built, and _pose returns early on the null player.
    if (!p) return;
    // The impact becomes a share of height lost: 4.5 gives 0.25, and anything from 8.1 up is held
    // at SQUASH_MAX. _pose then lets it decay.
    p->landed.connect(this, [this](double impact) { _squash = std::clamp(impact / 18.0, 0.0, SQUASH_MAX); });
    // Starts at the current facing, so the first frames do not show a turn from zero.
    _yaw = p->facing;
    if (_rig_available() && !_has_arg("pieces")) {
        auto* bridge = p->add<Anim64Player>();
        if (bridge->setup(p)) {
            anim64 = bridge;
            return;
        }
        // The bridge could not take over, so it is removed before another look is built. anim64
        // stays null, which keeps _pose and set_hat working on this node's own joints.
        eng::Node::free_now(bridge);
    }
    // _build_model comes last in the test because it creates nodes. Its failure paths return
    // before adding any, so the primitive figure starts from an empty look.
    if (_data_file_exists(MODEL) && !_has_arg("standin") && _build_model()) return;
    _build_primitive();
}

// ---------------------------------------------------------------- primitive figure

void QZ5Visual::_build_primitive() {
    _model = false;
    // Positions below are relative to the pivot, 0.95 above the feet: the head at 0.88 stands at
    // 1.83. Leans and flips turn about this point rather than the feet. The face is on the
    // negative z side.
    _pivot = _joint(this, "Pivot", {0.0f, 0.95f, 0.0f});
    // One plain material per colour, shared within this figure only.
    std::map<std::string, eng::Ref<eng::Material>> mats;
    auto mat = [&](const char* hex) {
        // Looking up a new colour creates an empty entry, which the next line fills; later pieces
        // with the same hex text get the same material.
        auto& m = mats[hex];
        if (!m) m = _mat(hex);
        return m;
    };
    const char* RED = "b3202d";
    const char* SKIN = "6e4429";
    const char* CANS = "16141b";
    const char* WHITE = "f4f1ea";

    piece(_pivot, "Torso", capsule(0.34f, 0.85f), mat(RED), {0.0f, 0.3f, 0.0f});
    piece(_pivot, "Pocket", box({0.36f, 0.16f, 0.06f}), mat("9e1825"), {0.0f, 0.16f, -0.31f});
    piece(_pivot, "Hood", sphere(0.2f), mat(RED), {0.0f, 0.72f, 0.2f})->set_scale({1.2f, 0.7f, 0.8f});
    for (int side : {-1, 1}) {
        const char* tag = side < 0 ? "L" : "R";
        float x = (float)side;
        piece(_pivot, std::string("Drawstring") + tag, box({0.025f, 0.22f, 0.025f}), mat(WHITE), {0.07f * x, 0.5f, -0.32f});
    }
    piece(_pivot, "Head", sphere(0.25f), mat(SKIN), {0.0f, 0.88f, 0.0f});
    piece(_pivot, "Nose", box({0.07f, 0.08f, 0.1f}), mat(SKIN), {0.0f, 0.86f, -0.25f});
    for (int side : {-1, 1}) {
        const char* tag = side < 0 ? "L" : "R";
        float x = (float)side;
        piece(_pivot, std::string("Eye") + tag, sphere(0.05f), mat("ffffff"), {0.09f * x, 0.93f, -0.215f});
        piece(_pivot, std::string("Pupil") + tag, sphere(0.026f), mat("15131a"), {0.09f * x, 0.93f, -0.255f});
        // A cylinder stands along y; the quarter turn about z lays it along x, so its flat ends
        // face the ears.
        piece(_pivot, std::string("EarCup") + tag, cylinder(0.12f, 0.1f), mat(CANS), {0.28f * x, 0.88f, 0.0f})
            ->set_rotation({0.0f, 0.0f, (float)(PI / 2)});
    }
    auto band = std::make_shared<eng::TorusMesh>(0.26f, 0.31f);
    band->rings = 32;
    band->ring_segments = 12;
    // Turned about x, the ring runs from ear to ear over the head (about z it would loop over the nose).
    piece(_pivot, "Headband", band, mat(CANS), {0.0f, 0.9f, 0.0f})->set_rotation({(float)(PI / 2), 0.0f, 0.0f});

    // A limb: a joint carrying a capsule of total height L + r centred L / 2 below it.
    auto limb = [&](eng::Node3D* joint, float L, float r, const char* hex) {
        // For an arm, L 0.62 and r 0.09 give a height of 0.71 centred at -0.31, reaching from
        // 0.045 above the joint to 0.665 below it. The joint thus lies inside the capsule's
        // rounded top, and the limb swings from its upper end.
        piece(joint, "Limb", capsule(r, L + r), mat(hex), {0.0f, -L / 2.0f, 0.0f});
    };
    _arm_l = _joint(_pivot, "ArmL", {-0.42f, 0.55f, 0.0f});
    _arm_r = _joint(_pivot, "ArmR", {0.42f, 0.55f, 0.0f});
    for (eng::Node3D* arm : {_arm_l, _arm_r}) {
        limb(arm, 0.62f, 0.09f, RED);
        piece(arm, "Hand", sphere(0.085f), mat(SKIN), {0.0f, -0.66f, 0.0f});
    }
    // In this figure the joint carries only the hat; the head's own shapes hang from the pivot. It
    // sits at the head's centre, which the hat offsets in set_hat count from.
    _head = _joint(_pivot, "HeadJoint", {0.0f, 0.88f, 0.0f});
    _leg_l = _joint(_pivot, "LegL", {-0.16f, -0.05f, 0.0f});
    _leg_r = _joint(_pivot, "LegR", {0.16f, -0.05f, 0.0f});
    for (eng::Node3D* leg : {_leg_l, _leg_r}) {
        limb(leg, 0.85f, 0.11f, "2b3a55");
        piece(leg, "Sole", box({0.2f, 0.1f, 0.36f}), mat(WHITE), {0.0f, -0.88f, -0.06f});
        piece(leg, "Sneaker", box({0.18f, 0.1f, 0.3f}), mat("c3202e"), {0.0f, -0.8f, -0.04f});
    }
}

// ---------------------------------------------------------------- split body model

bool QZ5Visual::_build_model() {
    std::optional<std::filesystem::path> path = eng::data_path(MODEL);
    // Both early returns come before any field or node is touched, so setup can still fall back to
    // the primitive figure.
    if (!path) return false;
    auto loaded = _load_model(*path);
    if (!loaded) return false;
    _model = true;
    _pivot = _joint(this, "Pivot", {0.0f, 0.9f, 0.0f});
    // Cancels the pivot's height, so the model's origin stays at the look's origin while flips
    // turn about mid-body.
    loaded->set_position({0.0f, -0.9f, 0.0f});
    eng::Node3D* root = _pivot->add(std::move(loaded));
    _arm_l = _joint(_pivot, "ArmL", {-0.26f, 0.08f, 0.0f});
    _arm_r = _joint(_pivot, "ArmR", {0.26f, 0.08f, 0.0f});
    _leg_l = _joint(_pivot, "LegL", {-0.12f, -0.4f, 0.0f});
    _leg_r = _joint(_pivot, "LegR", {0.12f, -0.4f, 0.0f});
    _head = _joint(_pivot, "HeadJoint", {0.0f, 0.15f, 0.0f});
    // The joints must exist and have their positions by now, since the split measures each piece
    // against them.
    _split_model(root);
    // Freed only after the split, when the meshes found have moved to the pivot or a joint;
    // freeing it earlier would destroy them too.
    eng::Node::free_now(root);
    return true;
}

void QZ5Visual::_split_model(eng::Node3D* root) {
    // Measured one at a time: a piece moved earlier may carry others with it, and each keeps
    // its place, so later measures still see where everything stood.
    for (eng::MeshInstance3D* m : root->find_descendants_of_type<eng::MeshInstance3D>()) {
        // Measured in the look's own frame, before it has turned.
        eng::Transform3D at = relative_to(m, this);
        // The centre of the mesh's bounds decides, not its node origin, which may lie far from the
        // visible shape.
        Vec3 c = at.xform(m->get_aabb().get_center());
        eng::Node3D* to = _pivot;
        // The order of the tests matters. Anything centred below 0.5 is a leg, however far out it
        // lies. An arm must be at least 0.24 from the middle and below 1.0, so a piece at x 0.3, y
        // 1.2 goes to the head instead. What matches nothing, such as x 0.3, y 1.02, stays on the
        // pivot as torso. A leg centred exactly on x 0 goes right.
        if (c.y < 0.5f)
            to = c.x < 0.0f ? _leg_l : _leg_r;
        else if (std::fabs(c.x) >= 0.24f && c.y < 1.0f)
            to = c.x < 0.0f ? _arm_l : _arm_r;
        else if (c.y >= 1.04f)
            to = _head;
        // Keeps its place: the new local transform is the old one seen from the new parent.
        eng::Transform3D local = relative_to(to, this).affine_inverse() * at;
        // A real move between parents: the piece leaves the loaded model for its joint.
        m->reparent(to);
        // Set after the move, because local is expressed in the new parent's space.
        m->set_transform(local);
    }
}

// ---------------------------------------------------------------- hats

void QZ5Visual::set_hat(const std::string& id) {
    if (anim64) {
        anim64->set_hat(id);
        return;
    }
    // No head joint means no look has been built yet, so there is nothing to hang a hat on.
    if (!_head) return;
    // The old hat goes with all its pieces, and _hat is pointed at a new node at once. An id that
    // builds nothing therefore leaves an empty node, which is how a hat is taken off.
    if (_hat) eng::Node::free_now(_hat);
    _hat = _head->add<eng::Node3D>("Hat");
    if (!_model) {
        _hat->set_position({0.0f, 0.2f, 0.0f});
        _build_primitive_hat(id);
        return;
    }
    _hat->set_position({0.0f, 0.56f, 0.0f});
    // The primitive hats are sized for the primitive figure; here they are enlarged as a whole, so
    // the 0.42 brim radius becomes about 0.61.
    _hat->set_scale(Vec3(1.45f));
    if ((id == "bucket" || id == "gold") && _data_file_exists(HAT_MODEL)) {
        // The path can be dereferenced because _data_file_exists has just found it. If loading
        // fails, the scale and position set above still stand for the primitive hat built at the
        // end.
        if (auto loaded = _load_model(*eng::data_path(HAT_MODEL))) {
            // The hat model is authored in the body model's frame.
            _hat->set_scale(Vec3(1.0f));
            // The head joint stands at 0.9 + 0.15 = 1.05, so this puts the hat model's origin at
            // -0.07, close to the body model's own origin.
            _hat->set_position({0.0f, -1.12f, 0.0f});
            loaded->set_rotation({0.0f, (float)PI, 0.0f});
            eng::Node3D* hat = _hat->add(std::move(loaded));
            if (id == "gold") {
                auto gold = metal("d4a514", 0.85f, 0.28f);
                // The loaded root may itself be a mesh, so it is tested apart from its
                // descendants.
                if (auto* m = dynamic_cast<eng::MeshInstance3D*>(hat)) m->material_override = gold;
                for (auto* m : hat->find_descendants_of_type<eng::MeshInstance3D>()) m->material_override = gold;
            }
            return;
        }
    }
    _build_primitive_hat(id);
}

// Offsets here are relative to _hat, which set_hat must already have created and placed for the
// current look.
void QZ5Visual::_build_primitive_hat(const std::string& id) {
    if (id == "bucket" || id == "gold") {
        auto m = id == "gold" ? metal("c9a24a", 0.8f, 0.3f) : _mat("8c1c2c");
        piece(_hat, "Brim", cylinder(0.42f, 0.04f), m, {0.0f, -0.02f, 0.0f});
        piece(_hat, "Crown", cylinder(0.27f, 0.22f), m, {0.0f, 0.08f, 0.0f});
    } else if (id == "durag") {
        auto m = _mat("121216");
        // Slightly larger than the primitive head's 0.25 radius, so the cap covers the skin
        // instead of sinking into it.
        piece(_hat, "Cap", sphere(0.265f), m, {0.0f, -0.12f, 0.0f})->set_scale({1.0f, 0.75f, 1.05f});
        piece(_hat, "Tail", box({0.12f, 0.35f, 0.03f}), m, {0.0f, -0.28f, 0.27f})->set_rotation({0.3f, 0.0f, 0.0f});
    } else if (id == "crown") {
        auto m = std::make_shared<eng::StandardMaterial3D>(eng::Color::html("e8b931"));
        m->metallic = 0.9f;
        m->roughness = 0.25f;
        m->emission_enabled = true;
        m->emission = eng::Color::html("6b4c00");
        piece(_hat, "Band", cylinder(0.24f, 0.12f), m, {0.0f, 0.0f, 0.0f});
        // Six spikes, 60 degrees apart on a circle of radius 0.21: k = 1 stands at x 0.18, z
        // 0.105. Turning each by its own angle makes its face point outward.
        for (int k = 0; k < 6; ++k) {
            float a = (float)(k * PI / 3.0);
            piece(_hat, "Spike" + std::to_string(k), box({0.07f, 0.16f, 0.07f}), m,
                  {0.21f * std::sin(a), 0.12f, 0.21f * std::cos(a)})
                ->set_rotation({0.0f, a, 0.0f});
        }
    }
    // "cans" and unknown ids: no hat (the primitive figure keeps its built-in headphones).
}

// ---------------------------------------------------------------- pose

QZ5Visual::Pose QZ5Visual::_targets(double dt) {
    using S = QZ5Player::S;
    // Whatever a state does not set keeps the defaults: limbs and body at zero, full height, no
    // spin. The limbs therefore ease back to rest when a state leaves them alone.
    Pose p;
    const QZ5Player& h = *player;
    double v = h.speed();
    double k = h.state_time;
    // The gait reaches full swing at speed 7.5 and grows no further; at zero speed the swing
    // vanishes.
    double g = clamp01(v / 7.5);
    auto arms = [&](double l, double r) {
        p.arm_l = l;
        p.arm_r = r;
    };
    auto legs = [&](double l, double r) {
        p.leg_l = l;
        p.leg_r = r;
    };
    double s = 0.0;
    if (h.state == S::RUN || h.state == S::IDLE || h.state == S::DIG) {
        // The phase advances with distance covered, one cycle per 2.86 units, so faster running
        // steps faster. It is kept between states and the gait resumes where it stopped.
        _stride += v * dt * 2.2;
        s = 0.9 * g * std::sin(_stride);
    }
    switch (h.state) {
    case S::RUN:
    case S::IDLE:
        p.body_x = -0.12 * g;
        // Arm and leg on the same side get opposite signs, as in a walk.
        arms(-s, s);
        legs(s, -s);
        break;
    case S::DIG:
        p.body_x = -0.12 * g;
        // The arms work in opposition around -1.2, each ranging from -1.6 to -0.8.
        arms(-1.2 + 0.4 * std::sin(14.0 * k), -1.2 - 0.4 * std::sin(14.0 * k));
        legs(s, -s);
        p.height = 0.75;
        break;
    case S::SKID:
        p.body_x = 0.35;
        arms(-0.6, -0.6);
        break;
    case S::CROUCH:
    case S::CROUCH_SLIDE:
        p.height = 0.68;
        break;
    case S::PUNCH:
        // Step 0 strikes with the right arm, step 1 with the left, and any later step with the
        // right leg.
        if (h._punch_step == 0)
            arms(0.2, -1.55);
        else if (h._punch_step == 1)
            arms(-1.55, 0.2);
        else {
            arms(0.4, 0.4);
            legs(0.0, -1.5);
        }
        break;
    case S::AIR: {
        const std::string& kind = h.air_kind;
        // The flips run one whole turn by time in state. A triple is at half a turn after 0.475 s,
        // completes at 0.95 s and then holds there until the state or kind changes, when _pose
        // wraps the finished turn away.
        if (kind == "triple")
            p.body_x = -TAU * clamp01(k / 0.95);
        else if (kind == "backflip")
            p.body_x = TAU * clamp01(k / 1.0);
        else if (kind == "side")
            p.body_z = TAU * clamp01(k / 1.0);
        else if (kind == "long") {
            p.body_x = -1.0;
            arms(-2.6, -2.6);
        } else if (kind == "dive") {
            // Stays below FLIP_ANGLE, as BELLY's -1.5 does, so the body eases into it instead of
            // snapping.
            p.body_x = -1.45;
            arms(-2.9, -2.9);
        } else if (kind == "kick")
            legs(0.0, -1.6);
        else if (kind == "wall" || kind == "pole")
            arms(-2.2, -2.2);
        else if (kind == "bonk" || kind == "hurt") {
            p.body_x = 0.6;
            arms(-2.0, -2.0);
        } else {
            // An ordinary jump has two arm poses, picked by whether the hero is still rising.
            if (h.vy > 0.0)
                arms(-0.9, -0.5);
            else
                arms(-1.6, -1.6);
            legs(0.4, -0.2);
        }
        break;
    }
    case S::WALL:
        p.body_x = -0.2;
        arms(-1.5, -1.5);
        break;
    case S::HANG:
    case S::CLIMB:
        arms(-3.0, -3.0);
        break;
    case S::POLE:
        arms(-2.4, -2.4);
        legs(-0.4, -0.4);
        break;
    case S::SLAM_SPIN: {
        // Without a tuning object the default one supplies the duration. A duration of zero or
        // less counts as finished, which avoids dividing by zero.
        double spin_time = h.t ? h.t->slam_spin_time : QZ5Tuning{}.slam_spin_time;
        // Exactly two turns, so the end faces the same way as the start and dropping the spin to 0
        // in the next state shows no jump.
        p.spin = 2.0 * TAU * clamp01(spin_time > 0.0 ? k / spin_time : 1.0);
        arms(-0.4, -0.4);
        p.height = 0.8;
        break;
    }
    case S::SLAM_FALL:
        arms(-3.0, -3.0);
        break;
    case S::SLAM_LAND:
    case S::GETUP:
        p.height = 0.7;
        break;
    case S::BELLY:
        p.body_x = -1.5;
        arms(-2.9, -2.9);
        break;
    case S::HURT:
        p.body_x = 0.5;
        break;
    }
    return p;
}

void QZ5Visual::_pose(double dt) {
    // With the rig active this node has no joints of its own to pose.
    if (!player || anim64 || !_pivot) return;
    // Wrapping the difference turns the look the short way: from -3.0 to a facing of 3.0 it moves
    // by -0.28, not by 6.0.
    _yaw += wrap(player->facing - _yaw) * smooth(YAW_RATE, dt);
    Pose p = _targets(dt);

    // Ordinary leans are eased. Once either axis passes the flip limit both follow their targets
    // directly, since easing would lag behind a fast turn.
    if (std::fabs(p.body_x) < FLIP_ANGLE && std::fabs(p.body_z) < FLIP_ANGLE) {
        // A finished flip leaves a whole turn behind: wrap it so the body never spins back.
        _body_x = wrap(_body_x);
        _body_z = wrap(_body_z);
        double f = smooth(BODY_RATE, dt);
        _body_x += (p.body_x - _body_x) * f;
        _body_z += (p.body_z - _body_z) * f;
    } else {
        _body_x = p.body_x;
        _body_z = p.body_z;
    }
    _pivot->set_rotation({(float)_body_x, 0.0f, (float)_body_z});

    // The order must match _limbs and the joints array below, as all three share one index.
    const std::array<double, 4> goal{p.arm_l, p.arm_r, p.leg_l, p.leg_r};
    const std::array<eng::Node3D*, 4> joints{_arm_l, _arm_r, _leg_l, _leg_r};
    double fl = smooth(LIMB_RATE, dt);
    for (size_t i = 0; i < 4; ++i) {
        _limbs[i] += (goal[i] - _limbs[i]) * fl;
        if (joints[i]) joints[i]->set_rotation({(float)_limbs[i], 0.0f, 0.0f});
    }

    // A full squash of 0.45 is gone after 0.18 s.
    _squash = std::max(0.0, _squash - SQUASH_FALL * dt);
    double sy = p.height * (1.0 - _squash);
    // Half of the height lost is added to the width: at height 0.55 the figure is 1.225 wide. This
    // applies to crouching as well as to landing.
    float wide = (float)(1.0 + (1.0 - sy) * 0.5);
    Vec3 want(wide, (float)sy, wide);
    _scale += (want - _scale) * (float)smooth(SCALE_RATE, dt);
    // The look turns about the feet; its scale is in its own (turned) frame.
    Vec3 at = get_position();
    eng::Mat3 r = eng::basis_from_euler({0.0f, (float)(_yaw + p.spin), 0.0f});
    // Scaling the basis columns applies the scale before the turn, along the figure's own axes.
    // The position is passed back unchanged, so only turn and scale are written here.
    set_transform(eng::Transform3D(eng::Mat3(r[0] * _scale.x, r[1] * _scale.y, r[2] * _scale.z), at));
}

void QZ5Visual::_process(double dt) { _pose(dt); }
