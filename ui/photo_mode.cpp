// Photo mode: the free camera's frame step and mouse look, the filter overlay and help text,
// and the photo itself, saved from the frame drawn after the help was hidden.
#include "ui/photo_mode.h"

#include "core/settings.h"
#include "core/ui_style.h"
#include "engine/input/input.h"
#include "engine/io/date_time.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/render/image.h"
#include "engine/render/render_scene.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cstdio>

using eng::Control;
using eng::Input;
using eng::Vec3;

// Stands in when the shader file cannot be loaded. Mode 1 turns the picture grey with weights that
// add up to 1, so white stays white; any other mode shows the screen unchanged.
const char* const PhotoMode::FILTER_FALLBACK = R"(uniform int mode = 0;
void fragment() {
    vec3 c = texture(SCREEN_TEXTURE, SCREEN_UV).rgb;
    if (mode == 1) c = vec3(dot(c, vec3(0.299, 0.587, 0.114)));
    COLOR = vec4(c, 1.0);
}
)";

namespace {

// Read from Settings at each call, so a text built later shows the bindings of that moment.
std::string prompt_of(const char* action) {
    if (Settings* s = Settings::instance()) return s->prompt(action);
    return "unbound";
}

// Placeholders beyond the given parts stay as written: "%s/%s" with only "A" gives "A/%s". A lone
// percent sign is copied through.
std::string format(const char* fmt, std::initializer_list<std::string> parts) {
    // Only "%s" placeholders, filled in order.
    std::string out;
    auto it = parts.begin();
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && it != parts.end()) {
            out += *it++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

Control* full_rect(Control* c) {
    c->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    c->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    return c;
}

}  // namespace

PhotoMode::PhotoMode() : eng::CanvasLayer(LAYER, "PhotoMode") {
    // open() pauses the tree, and the camera, the keys and the photo must go on working in that
    // pause.
    set_process_mode(PROCESS_MODE_ALWAYS);
    _visible = false;

    eng::Ref<eng::CanvasShader> shader;
    // Both a missing path and a failed load leave shader empty, and the built-in source then takes
    // over.
    if (auto p = eng::data_path(FILTER_SHADER)) shader = eng::CanvasShader::load(p->string());
    if (!shader) shader = std::make_shared<eng::CanvasShader>(FILTER_FALLBACK);
    _filter_mat = std::make_shared<eng::CanvasMaterial>(shader);
    _filter_mat->set_shader_parameter("mode", 0);
    auto overlay_owner = std::make_unique<eng::ColorRect>(eng::Color(1, 1, 1, 1));
    _overlay = overlay_owner.get();
    _overlay->set_name("Filter");
    full_rect(_overlay);
    _overlay->material = _filter_mat;
    _overlay->hide();
    // The order of the add() calls is the drawing order: the filter lies under the help text, and
    // the flash covers both.
    add(std::move(overlay_owner));

    auto info_owner = UIStyle::label("", INFO_SIZE);
    _info = info_owner.get();
    _info->set_name("Info");
    _info->add_theme_constant_override("outline_size", INFO_OUTLINE);
    _info->add_theme_color_override("font_outline_color", eng::Color(0, 0, 0, 1));
    _info->set_position({24.0f, 20.0f});
    add(std::move(info_owner));

    auto flash_owner = std::make_unique<eng::ColorRect>(eng::Color(1, 1, 1, 1));
    _flash = flash_owner.get();
    _flash->set_name("Flash");
    full_rect(_flash);
    // The flash stays in the tree and is shown and hidden through this alpha alone.
    _flash->modulate.a = 0.0f;
    add(std::move(flash_owner));

    _info->set_text(help_text(0));
}

std::string PhotoMode::move_line() const {
    return format("Move: %s/%s/%s/%s   Up: %s   Down: %s   Look: mouse / right stick",
                  {prompt_of("move_forward"), prompt_of("move_left"), prompt_of("move_back"),
                   prompt_of("move_right"), prompt_of("jump"), prompt_of("crouch")});
}

std::string PhotoMode::help_text(int filter) const {
    filter = std::clamp(filter, 0, int(FILTERS.size()) - 1);
    return "PHOTO MODE   \u00B7   " + FILTERS[size_t(filter)] + "\n" + move_line() + "\n" +
           format("Take photo: %s   Filter: %s   Leave: %s",
                  {prompt_of("attack"), prompt_of("dig"), prompt_of("photo")});
}

// Returns true without moving the anchor when already open. With no tree or no current camera it
// returns false before anything has been changed, so the game simply runs on.
bool PhotoMode::open(const Vec3& anchor) {
    if (is_open()) return true;
    eng::SceneTree* tree = get_tree();
    eng::World3D* world = get_world_3d();
    eng::RenderScene* scene = world ? world->find_ext<eng::RenderScene>() : nullptr;
    eng::Camera3D* current = scene ? scene->get_current_camera(nullptr) : nullptr;
    if (!tree || !current) return false;

    // Remembered so that close() can hand the view back.
    _prev = current;
    _anchor = anchor;
    auto cam_owner = std::make_unique<eng::Camera3D>();
    _cam = cam_owner.get();
    _cam->set_name("PhotoCamera");
    _cam->set_process_mode(PROCESS_MODE_ALWAYS);
    _cam->fov = current->fov;
    _cam->far = current->far;
    eng::Node* parent = tree->get_current_scene();
    (parent ? parent : tree->get_root())->add(std::move(cam_owner));
    const eng::Transform3D from = current->get_global_transform();
    _cam->set_global_transform(from);
    // Scale is removed first so that the angles come out true. Only pitch and yaw are kept;
    // _place_camera() always sets roll to 0, so a tilted view straightens at the first move.
    const Vec3 euler = eng::euler_from_basis(eng::basis_orthonormalized(from.basis));
    _pitch = euler.x;
    _yaw = euler.y;
    _cam->make_current();

    tree->set_pause(true);
    Input::singleton().set_mouse_mode(eng::MouseMode::captured);
    show();
    _set_filter(0);
    // The press that opened photo mode may still count as just pressed in the next _process().
    // This flag skips the leave check once, or the mode could close immediately.
    _fresh = true;
    return true;
}

void PhotoMode::close() {
    if (!is_open()) return;
    hide();
    if (_cam) {
        // The earlier camera may be gone by now, in which case this one only gives up being
        // current.
        if (eng::Camera3D* prev = _prev.get()) prev->make_current();
        else _cam->clear_current(true);
        _cam->queue_free();
        // The node is freed later, but the pointer is cleared now so that nothing else in this
        // frame uses it.
        _cam = nullptr;
    }
    _prev.reset();
    if (eng::SceneTree* tree = get_tree()) {
        tree->set_pause(false);
        _closed_frame = tree->get_frame();
    }
    // Emitted last, when the old view is back and the tree runs again.
    closed.emit();
}

void PhotoMode::_set_filter(int i) {
    _filter = std::clamp(i, 0, int(FILTERS.size()) - 1);
    // The shader's mode is the index into FILTERS, so the order of that list and the mode numbers
    // in the shader must agree. Index 0 needs no pass, and its overlay is hidden.
    _filter_mat->set_shader_parameter("mode", _filter);
    _overlay->set_visible(_filter != 0);
    _info->set_text(help_text(_filter));
}

void PhotoMode::_place_camera(const Vec3& position) {
    if (!_cam) return;
    _cam->set_global_transform(eng::Transform3D(eng::basis_from_euler({_pitch, _yaw, 0.0f}), position));
}

void PhotoMode::_process(double delta) {
    // While a photo is pending, keys and movement are ignored, so the view and filter stay as they
    // were when it was asked for.
    if (!is_open() || _busy) return;
    const Input& in = Input::singleton();
    if (_fresh) {
        _fresh = false;
    } else if (in.is_action_just_pressed("photo") || in.is_action_just_pressed("pause") ||
               in.is_action_just_pressed(eng::kUiCancel)) {
        close();
        return;
    }
    // Wraps from the last filter to the first. It comes before the photo check, so pressing both
    // in one frame takes the picture with the new filter.
    if (in.is_action_just_pressed("dig")) _set_filter((_filter + 1) % int(FILTERS.size()));
    if (in.is_action_just_pressed("attack") || in.is_action_just_pressed(eng::kUiAccept)) {
        take_photo();
        return;
    }
    if (!_cam) return;

    const float dt = float(delta);
    const eng::Vec2 look = in.get_vector("cam_left", "cam_right", "cam_up", "cam_down");
    _yaw -= look.x * LOOK_YAW_SPEED * dt;
    // The limit on pitch keeps the view from tipping over backwards.
    _pitch = std::clamp(_pitch - look.y * LOOK_PITCH_SPEED * dt, -PITCH_LIMIT, PITCH_LIMIT);

    // Not normalised: diagonal and climbing moves are faster, as in the stick's own feel.
    const eng::Vec2 move = in.get_vector("move_left", "move_right", "move_forward", "move_back");
    // Forward is negative z. The full rotation, pitch included, is applied, so moving forward
    // flies where the camera looks; jump and crouch are added afterwards and stay vertical in the
    // world.
    Vec3 dir = eng::basis_from_euler({_pitch, _yaw, 0.0f}) * Vec3(move.x, 0.0f, move.y);
    if (in.is_action_pressed("jump")) dir.y += 1.0f;
    if (in.is_action_pressed("crouch")) dir.y -= 1.0f;
    Vec3 pos = _cam->get_global_position() + dir * (FLY_SPEED * dt);
    const Vec3 off = pos - _anchor;
    const float d = glm::length(off);
    // Pulls the camera back onto a sphere around the anchor: at 1.25 times RANGE the offset is
    // scaled by 0.8. Along the edge it slides instead of stopping.
    if (d > RANGE) pos = _anchor + off * (RANGE / d);
    _place_camera(pos);
}

void PhotoMode::_input(const eng::InputEvent& event) {
    if (event.type != eng::InputEventType::mouse_motion || !is_open() || _busy || !_cam) return;
    if (Input::singleton().get_mouse_mode() != eng::MouseMode::captured) return;
    double sens = 1.0;
    if (Settings* s = Settings::instance()) sens = s->get_value("mouse_sensitivity", 1.0).as_number(1.0);
    // The event carries a distance already moved, so unlike the stick it is not multiplied by the
    // frame time.
    _yaw -= MOUSE_LOOK * event.relative.x * float(sens);
    _pitch = std::clamp(_pitch - MOUSE_LOOK * event.relative.y * float(sens), -PITCH_LIMIT, PITCH_LIMIT);
    _place_camera(_cam->get_global_position());
}

// --- the photo ---------------------------------------------------------------------------------

std::filesystem::path PhotoMode::photo_folder() const {
    // An explicit photo_dir wins, then the system's pictures folder, then the user folder.
    if (!photo_dir.empty()) return photo_dir;
    if (auto pictures = eng::pictures_dir()) return *pictures / PICTURES_SUBFOLDER;
    if (auto p = eng::user_path(USER_FOLDER)) return *p;
    return eng::user_dir() / USER_FOLDER;
}

std::filesystem::path PhotoMode::photo_path(const std::filesystem::path& folder, const std::string& stamp) {
    const std::string base = "photo_" + stamp;
    std::filesystem::path p = folder / (base + ".png");
    // A taken name gets a number starting at 2: photo_X.png, then photo_X_2.png, photo_X_3.png and
    // so on up to 999.
    for (int n = 2; eng::file_exists(p) && n < 1000; ++n) p = folder / (base + "_" + std::to_string(n) + ".png");
    return p;
}

// Returns the path written, or an empty string at whichever step fails. The folder is only made
// once there is a frame to save, so a failed capture leaves no empty folder behind.
std::string PhotoMode::_save_frame() {
    eng::Renderer* r = eng::Renderer::current();
    if (!r || !r->is_ready()) return "";
    eng::Ref<eng::Image> frame = r->capture_frame();
    if (!frame || frame->is_empty()) return "";
    const std::filesystem::path folder = photo_folder();
    if (!eng::make_dirs(folder)) return "";
    const std::filesystem::path path = photo_path(folder, eng::datetime_file_string());
    if (!frame->save_png(path.string())) return "";
    return path.string();
}

eng::TaskRef PhotoMode::take_photo() {
    // A second request during a shot gets the task already running instead of starting another.
    if (_busy) return _shot;
    _taken.clear();
    _shot = eng::start(this, _shoot());
    return _shot;
}

eng::Task PhotoMode::_shoot() {
    _busy = true;
    // The filter stays, so the photo carries it; the help does not belong in the picture.
    _info->hide();
    // Deferred calls run after the frame is drawn, so once this one has run the last drawn
    // frame is one without the help, whether we were called from a frame step or a tick.
    _drawn = false;
    call_deferred([this] { _drawn = true; });
    while (!_drawn) co_await eng::next_frame();
    const std::string path = _save_frame();
    _info->show();
    if (!path.empty()) {
        last_photo = path;
        _flash->modulate.a = FLASH_OPACITY;
        // An earlier flash may still be fading; two tweens on the same alpha would fight over it.
        if (_flash_tween) _flash_tween->kill();
        _flash_tween = eng::create_tween(this);
        // The tree is paused throughout photo mode, so the tween must run in the pause or the
        // screen would stay whitened.
        _flash_tween->set_pause_mode(eng::Tween::TWEEN_PAUSE_PROCESS);
        _flash_tween->tween_method([this](const double& a) { _flash->modulate.a = float(a); }, FLASH_OPACITY, 0.0,
                                   FLASH_FADE);
        _info->set_text("Saved: " + path + "\n" + move_line());
    } else {
        std::fprintf(stderr, "[PhotoMode] the photo could not be saved\n");
        _info->set_text(help_text(_filter));
    }
    // The result is stored before _busy drops, so whoever waits for the flag to clear finds the
    // path, or an empty one after a failure.
    _taken = path;
    _busy = false;
}
