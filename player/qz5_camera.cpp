// The orbit camera's input, recentre, auto-follow and spring arm.
// Options come from the settings service on every use so a changed option acts at once.
#include "player/qz5_camera.h"

#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/physics/physics_space.h"
#include "engine/render/camera_3d.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

namespace {

// Turns mouse and stick input into yaw and pitch and places a pivot, with the camera on an arm
// behind it. setup ties the rig to a hero and must come first, since the tick does nothing without
// a hero and his tuning. Each tick takes input, then recentres or drifts behind the hero, eases
// the pivot toward him, and ends by writing the orientation, which also re-sweeps the arm. The yaw
// then goes back to the hero, who steers by it.
constexpr double DEG = 0.017453292519943295;

// Brings an angle into the range -PI to PI, so a difference of two yaws gives the shorter way
// round: 3.5 becomes about -2.78. fmod keeps the sign of its input, hence the extra turn added for
// negatives.
double wrap(double a) {
    a = std::fmod(a + M_PI, 2.0 * M_PI);
    if (a < 0) a += 2.0 * M_PI;
    return a - M_PI;
}

// Without a settings service (tests, tools) the options keep their defaults.
double option_number(const char* key, double def) {
    Settings* s = Settings::instance();
    return s ? s->get_value(key, def).as_number(def) : def;
}

bool option_flag(const char* key, bool def) {
    Settings* s = Settings::instance();
    return s ? s->get_value(key, def).as_bool(def) : def;
}

}  // namespace

// ---------------------------------------------------------------- spring arm

float QZ5SpringArm::length_for(float fraction) const {
    // A clear sweep gets the full length without the margin. A hit at 0.5 of 6.192 gives 3.096 -
    // 0.3 = 2.796, and a very near hit stops at 0 instead of putting the camera in front of the
    // pivot.
    if (fraction >= 1.0f) return spring_length;
    return std::max(fraction * spring_length - margin, 0.0f);
}

void QZ5SpringArm::update() {
    float len = spring_length;
    if (is_inside_tree()) {
        if (eng::PhysicsSpace* space = eng::PhysicsSpace::of(this)) {
            const eng::Transform3D& g = get_global_transform();
            Vec3 back = g.basis[2];
            // Normalised so that scale on the rig cannot stretch the sweep beyond spring_length.
            float n = glm::length(back);
            if (n > 0.0f) back /= n;
            Vec3 from = g.origin;
            len = length_for(space->sweep_sphere(from, from + back * spring_length, radius, excluded, collision_mask));
        }
    }
    _length = len;
    for (eng::Node* c : get_children())
        if (auto* n = dynamic_cast<eng::Node3D*>(c)) n->set_position({0.0f, 0.0f, len});
}

// ---------------------------------------------------------------- camera

QZ5Camera::QZ5Camera() : eng::Node3D("QZ5Camera") {}

QZ5Camera::~QZ5Camera() = default;

eng::Input& QZ5Camera::_in() const { return _input ? *_input : eng::Input::singleton(); }

double QZ5Camera::_rad(double deg) const { return deg * DEG; }

void QZ5Camera::setup(QZ5Player* p) {
    player = p;
    // A null hero is stored and ends the setup here; the tick and the mouse handler then return
    // early.
    if (!p) return;
    t = p->t ? p->t : std::make_shared<QZ5Tuning>();
    // The rig lives in world coordinates, whatever it hangs under.
    set_as_top_level(true);
    yaw = p->facing;
    pitch = _rad(t->cam_pitch_deg);
    // The arm and camera are made once. A later setup reuses them and refreshes the values below.
    if (!_arm) {
        _arm = add<QZ5SpringArm>();
        cam = _arm->add_with<eng::Camera3D>([&](eng::Camera3D* cam) {
            cam->set_name("Camera");
        });
    }
    _arm->spring_length = (float)t->cam_distance;
    // Keeps the hero's own body from stopping the sweep.
    _arm->excluded = {p->get_rid()};
    cam->fov = (float)t->cam_fov;
    cam->far = FAR;
    snap();
}

Vec3 QZ5Camera::_pivot_goal() const {
    QZ5Player* p = player.get();
    if (!p || !t) return get_global_position();
    return p->get_global_position() + Vec3(0.0f, (float)t->cam_height, 0.0f);
}

// Builds the basis afresh from yaw and pitch, with no roll. The arm is updated last because it
// sweeps from its global transform, which must already hold the new orientation.
void QZ5Camera::_apply_orientation() {
    eng::Transform3D g;
    g.basis = eng::basis_from_euler({(float)pitch, (float)yaw, 0.0f});
    g.origin = get_global_position();
    set_global_transform(g);
    if (_arm) _arm->update();
}

// Jumps to the goal without easing and turns behind the hero; pitch stays as it was.
void QZ5Camera::snap() {
    QZ5Player* p = player.get();
    if (!p || !t) return;
    set_global_position(_pivot_goal());
    yaw = p->facing;
    _apply_orientation();
}

void QZ5Camera::_unhandled_input(const eng::InputEvent& ev) {
    if (!act.empty() || locked || !player) return;
    if (ev.type != eng::InputEventType::mouse_motion) return;
    if (_in().get_mouse_mode() != eng::MouseMode::captured) return;
    double s = option_number("mouse_sensitivity", 1.0);
    double ix = option_flag("invert_x", false) ? -1.0 : 1.0;
    double iy = option_flag("invert_y", false) ? -1.0 : 1.0;
    // Mouse motion is already a distance, so no dt here: 100 pixels right at sensitivity 1 turn
    // the yaw by -0.32 rad.
    yaw -= ev.relative.x * MOUSE_YAW * s * ix;
    pitch = std::clamp(pitch - ev.relative.y * MOUSE_PITCH * s * iy, _rad(t->cam_min_pitch_deg), _rad(t->cam_max_pitch_deg));
    _idle = 0.0;
    _centering = false;
}

void QZ5Camera::_physics_process(double dt) {
    QZ5Player* p = player.get();
    if (!p || !t) return;
    _idle += dt;

    if (!locked) {
        eng::Input& in = _in();
        eng::Vec2 stick = in.get_vector(act + "cam_left", act + "cam_right", act + "cam_up", act + "cam_down");
        if (glm::length(stick) > STICK_MIN) {
            double s = option_number("stick_sensitivity", 1.0);
            double ix = option_flag("invert_x", false) ? -1.0 : 1.0;
            double iy = option_flag("invert_y", false) ? -1.0 : 1.0;
            // The stick gives a turning rate, hence dt, unlike the mouse.
            yaw -= stick.x * _rad(t->cam_stick_yaw_deg) * s * ix * dt;
            pitch = std::clamp(pitch - stick.y * _rad(t->cam_stick_pitch_deg) * s * iy * dt, _rad(t->cam_min_pitch_deg),
                               _rad(t->cam_max_pitch_deg));
            _idle = 0.0;
            _centering = false;
        }
        if (in.is_action_just_pressed(act + "cam_center")) _centering = true;
    }

    if (_centering) {
        // Exponential easing makes the result independent of the tick rate; at 1/60 s this closes
        // about 18% of the gap.
        double f = 1.0 - std::exp(-CENTER_RATE * dt);
        yaw += wrap(p->facing - yaw) * f;
        double rest = _rad(t->cam_pitch_deg);
        pitch += (rest - pitch) * f;
        // Yaw alone decides when recentring is over.
        if (std::fabs(wrap(p->facing - yaw)) < CENTER_DONE) _centering = false;
    } else if (option_flag("auto_camera", true) && _idle > t->cam_follow_delay && p->is_grounded_state()) {
        // The drift scales with speed, so a standing hero leaves the view where it is.
        double k = std::clamp(p->speed() / t->run_speed, 0.0, 1.0);
        yaw += wrap(p->facing - yaw) * (1.0 - std::exp(-t->cam_follow_rate * k * dt));
    }

    Vec3 at = get_global_position();
    float f = (float)(1.0 - std::exp(-FOLLOW_POS_RATE * dt));
    set_global_position(at + (_pivot_goal() - at) * f);
    _apply_orientation();

    p->view_yaw = yaw;
}
