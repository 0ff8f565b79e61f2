// Photo mode: the game frozen and a free camera within 30 m of the hero, an optional black
// and white filter, and photos saved as PNG files into the Pictures folder (or the
// per-user "photos" folder, or a folder a capture run names).
#pragma once

#include "engine/render/camera_3d.h"
#include "engine/render/canvas_shader.h"
#include "engine/scene/math.h"
#include "engine/scene/signal.h"
#include "engine/task/task.h"
#include "engine/task/tween.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class PhotoMode : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 40;
    static constexpr float RANGE = 30.0f;
    static inline const std::vector<std::string> FILTERS = {"No filter", "Black & white"};
    // Game data path of the full-screen filter (integer parameter `mode`: 0 none, 1 grey).
    static inline const std::string FILTER_SHADER = "assets/shaders/ui/photo_filter.glsl";
    // Used when the file is missing, so the filter still works.
    static const char* const FILTER_FALLBACK;
    static inline const std::string PICTURES_SUBFOLDER = "SUPER Q.Z.5";
    static inline const std::string USER_FOLDER = "photos";

    static constexpr float LOOK_YAW_SPEED = 1.8f;    // rad/s at full stick
    static constexpr float LOOK_PITCH_SPEED = 1.3f;  // rad/s at full stick
    static constexpr float PITCH_LIMIT = 1.5f;
    static constexpr float MOUSE_LOOK = 0.003f;      // rad per pixel at sensitivity 1
    static constexpr float FLY_SPEED = 7.0f;         // m/s per unit of the move vector
    static constexpr float FLASH_OPACITY = 0.8f;
    static constexpr double FLASH_FADE = 0.35;
    static constexpr int INFO_SIZE = 22;
    static constexpr int INFO_OUTLINE = 8;

    PhotoMode();
    const char* get_class() const override { return "PhotoMode"; }

    // Takes over from the current camera at its place, pauses the tree and keeps the mouse
    // captured for looking around. Does nothing without a current 3D camera; the result
    // tells whether photo mode is open now (callers hide their HUD only then).
    bool open(const eng::Vec3& anchor);
    // Back to the previous camera, unpaused, `closed` emitted. Nothing when not open.
    void close();
    bool is_open() const { return is_visible(); }
    // Hides the help, waits for one drawn frame, saves it and says where. The routine's
    // result is left in _taken: the path written, "" when no picture could be saved (no
    // renderer, folder or file not writable), in which case no "Saved:" is shown.
    eng::TaskRef take_photo();
    void _set_filter(int i);

    eng::Signal<> closed;

    // Path of the last photo saved, "" before any.
    std::string last_photo;
    // A folder to save into instead of the default; "" for the default.
    std::string photo_dir;

    // The folder a photo goes to now (see photo_dir), not yet created.
    std::filesystem::path photo_folder() const;
    // "photo_<stamp>.png" in the folder, with "_2", "_3" ... added when that name is taken
    // (two photos in one second).
    static std::filesystem::path photo_path(const std::filesystem::path& folder, const std::string& stamp);
    // The three help lines for a filter; the second is the Move line.
    std::string help_text(int filter) const;
    std::string move_line() const;

    void _process(double delta) override;
    void _input(const eng::InputEvent& event) override;

    // --- state (self-tests read these)
    eng::Camera3D* _cam = nullptr;  // the photo camera while open
    eng::WeakRef<eng::Camera3D> _prev;
    eng::Vec3 _anchor{0.0f};
    float _yaw = 0.0f, _pitch = 0.0f;
    int _filter = 0;
    bool _busy = false;
    bool _drawn = false;  // a frame without the help has been drawn since the photo began
    // The opening press must not also close: the first frame after opening ignores leaving.
    bool _fresh = false;
    // Tree frame of the last close, so a caller polling the same press can leave it alone.
    uint64_t _closed_frame = 0;
    std::string _taken;
    eng::TaskRef _shot;

    eng::ColorRect* _overlay = nullptr;
    std::shared_ptr<eng::CanvasMaterial> _filter_mat;
    eng::Label* _info = nullptr;
    eng::ColorRect* _flash = nullptr;
    std::shared_ptr<eng::Tween> _flash_tween;

    // Puts the camera at a position with the yaw-pitch orientation (no roll).
    void _place_camera(const eng::Vec3& position);

private:
    eng::Task _shoot();
    std::string _save_frame();
};
