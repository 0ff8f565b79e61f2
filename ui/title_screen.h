// The title scene's root: the night-sky backdrop with the hero on a spinning record, the logo,
// "Press any key", then the main menu with the three save slots, options, credits and quit,
// and the hand-over to the world scene. Also the two title captures (--title-shot=, --portrait=).
#pragma once

#include "core/game_args.h"
#include "core/ui_style.h"
#include "engine/render/canvas_shader.h"
#include "engine/render/image.h"
#include "engine/scene/math.h"
#include "engine/task/task.h"
#include "engine/task/tween.h"
#include "engine/ui/control.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class AudioStreamPlayer;
class Camera3D;
class ColorRect;
class Label;
class MeshInstance3D;
class Node3D;
class SubViewport;
class SubViewportContainer;
class TextureRect;
class VBoxContainer;
}  // namespace eng

class CreditsRoll;
class PauseMenu;
class QZ5Player;
class QZ5Visual;

class TitleScreen : public eng::Control {
public:
    // --- flow
    static inline const std::vector<std::string> SLOTS = {"slot1", "slot2", "slot3"};
    static inline const std::string WORLD_SCENE = "world";
    static inline const std::string LOADING_TITLE = "SUPER Q.Z.5";
    static inline const std::string LOADING_SUB = "Loading your game";
    static inline const std::string DOT = "  \u00b7  ";
    static inline const eng::Vec2 PAGE_AT{120.0f, 560.0f};
    static constexpr float PAGE_WIDTH = 600.0f;
    static constexpr int PAGE_SPACING = 10;
    static constexpr int PAGE_TITLE_SIZE = 34;
    static constexpr int CONFIRM_SIZE = 24;
    // The main page's pop-in after the press screen.
    static constexpr float POP_DROP = 80.0f;
    static constexpr float POP_SCALE = 0.92f;
    static inline const eng::Vec2 POP_PIVOT{300.0f, 200.0f};
    static constexpr double POP_FADE = 0.22;
    static constexpr double POP_MOVE = 0.4;
    static constexpr double BUTTON_FADE = 0.18;
    static constexpr double BUTTON_DELAY = 0.08;
    static constexpr double BUTTON_STAGGER = 0.05;
    // The fade to black before the world loads.
    static constexpr double GO_FADE = 0.6;
    static constexpr float GO_MUSIC_DB = -40.0f;

    // --- look (game data paths)
    static inline const std::string MUSIC = "assets/music/brimlow.ogg";
    static inline const std::string SKYLINE = "assets/art/horizon/atlanta_night.png";
    static inline const std::string CLOUDS = "assets/art/clouds/night.png";
    static inline const std::string LOGO = "assets/ui/logo.png";
    static inline const std::string SKY_SHADER = "assets/shaders/ui/title_sky.glsl";
    static inline const std::string BAND_SHADER = "assets/shaders/ui/title_band.glsl";
    static inline const std::string SHADE_SHADER = "assets/shaders/ui/title_shade.glsl";
    static inline const std::string GLINT_SHADER = "assets/shaders/ui/logo_glint.glsl";
    static constexpr float MUSIC_DB = -3.0f;
    // The sky when its shader is missing: still a night.
    static constexpr eng::Color SKY_FALLBACK{0.06f, 0.05f, 0.12f, 1.0f};
    // Twinkle points in logo coordinates (0..1 from the logo image's top-left).
    static inline const std::array<eng::Vec2, 4> STARS = {
        eng::Vec2{0.891f, 0.063f}, eng::Vec2{0.919f, 0.145f}, eng::Vec2{0.03f, 0.44f}, eng::Vec2{0.956f, 0.935f}};
    static inline const eng::Vec2 LOGO_AT{70.0f, 40.0f};
    static inline const eng::Vec2 LOGO_SIZE{780.0f, 488.0f};
    static inline const eng::Vec2 PRESS_AT{120.0f, 760.0f};
    static inline const eng::Vec2 PRESS_SIZE{700.0f, 100.0f};
    static constexpr int PRESS_FONT = 54;
    static constexpr int PRESS_OUTLINE = 14;
    static inline const std::string PRESS_KEY = "Press any key";
    static inline const std::string PRESS_BUTTON = "Press any button";
    static constexpr double RECORD_SPIN = -0.55;  // rad/s about the vertical
    static inline const eng::Vec3 HERO_LOOK{-0.45f, 0.0f, 1.0f};
    static constexpr float CAM_FOV = 30.0f;
    static inline const eng::Vec3 CAM_AT{0.0f, 1.9f, 7.0f};
    static inline const eng::Vec3 CAM_TARGET{0.0f, 0.8f, 0.0f};
    static constexpr float CAM_OFFSET = -1.2f;  // sideways, so the hero stands right of centre
    // --- captures
    static constexpr int SHOT_FRAMES = 120;
    static constexpr int SHOT_FRAMES_CREDITS = 420;
    static constexpr int PORTRAIT_FRAMES = 90;
    static constexpr int PORTRAIT_W = 900, PORTRAIT_H = 1100;
    static constexpr int PORTRAIT_MARGIN = 8;
    static constexpr float PORTRAIT_FOV = 26.0f;
    static inline const eng::Vec3 PORTRAIT_CAM_AT{0.0f, 1.05f, 6.0f};
    static inline const eng::Vec3 PORTRAIT_CAM_TARGET{0.0f, 0.95f, 0.0f};

    // The four-pointed stars that flash over the logo's corners.
    class Twinkle : public eng::Control {
    public:
        Twinkle();
        const char* get_class() const override { return "TitleTwinkle"; }
        std::array<eng::Vec2, 4> stars = STARS;
        float aspect = 1.6f;  // the logo image's width / height
        double t = 0.0;
        void advance(double dt);
        // A star's brightness 0..1 at time t: a flash in the first third of each cycle.
        static double brightness(double t, int i);
        // The logo's box inside the control (kept to aspect, centred).
        eng::Rect2 logo_box() const;
        // The star's outline: 8 points around c, alternating r and 0.28 r, first one up.
        static std::vector<eng::Vec2> star_points(eng::Vec2 c, float r);
        void _draw() override;
    };

    // The red ribbon with swallow tails behind the press label.
    class Ribbon : public eng::Control {
    public:
        static constexpr eng::Color RED = ui_rgb(0xb3202d);
        static constexpr eng::Color EDGE = ui_rgb(0xe8b931);
        // The red darkened by 35 %.
        static constexpr eng::Color DARK = ui_rgb(0x74151d);
        Ribbon();
        const char* get_class() const override { return "TitleRibbon"; }
        // Body rect for a control of the given size.
        static eng::Rect2 body(eng::Vec2 size);
        // The left (false) or right (true) tail polygon.
        static std::vector<eng::Vec2> tail(eng::Vec2 size, bool right);
        void _draw() override;
    };

    TitleScreen();
    ~TitleScreen() override;
    const char* get_class() const override { return "TitleScreen"; }

    // --- state
    // "press" until the first key, button or click; then "menu" for good.
    std::string state = "press";
    // Set the first time the title scene is entered in this run.
    static inline bool _booted = false;
    // The title was built (false when the first boot handed over at once).
    bool _built = false;

    // --- reading the command line and the saves
    // The run's argument by the one rule (GameArgs): the text after its first '=', "" when
    // absent or bare; `_arg_given` whether it is there at all.
    static std::string _arg(const std::string& key) { return GameArgs::text(key); }
    static bool _arg_given(const std::string& key) { return GameArgs::has(key); }
    // saves/<slot>.json in the per-user folder; nullopt for a name that may not be a file.
    static std::optional<std::filesystem::path> _slot_path(const std::string& slot);
    static bool _slot_used(const std::string& slot);
    // "new", or "%d Master Tape%s%s" read straight from the slot's file.
    static std::string _summary(const std::string& slot);
    // The summary of a save file's text.
    static std::string _summary_of(const std::string& text);
    // Settings' last_slot when used, else the first used slot, else "".
    static std::string _continue_slot();
    // The outfit id the last slot played wears; "bucket" when unknown.
    static std::string _last_outfit();
    static double _elastic_out(double x);

    // --- pages
    // Frees the current page and makes a new one; the title row only when title is not empty.
    eng::VBoxContainer* _panel(const std::string& title, const std::string& name = "");
    void _show_main();
    void _show_slots(bool new_game);
    void _confirm_overwrite(const std::string& slot);
    void _show_options();
    void _show_credits();
    void _free_page();
    // Button rows of the current page, in order (tests, focus, pop-in).
    std::vector<eng::Button*> _buttons() const;
    std::string _page_title() const;

    // --- starting a slot
    void _use(const std::string& slot);
    void _play(const std::string& slot);
    void _new_game(const std::string& slot);
    void _go();

    // --- look
    // An image band across the screen from top to top + height (fractions of its height),
    // drawn by the band shader; null (and nothing added) when the image does not exist.
    static eng::Ref<eng::CanvasMaterial> band(eng::Control* parent, const std::string& path, float top, float height,
                                              float speed, float bright);
    void _build_look();
    void _build_stage();
    void _set_portrait_framing();
    void _animate(double dt);

    // --- captures
    eng::Task _title_shot(std::string path, std::string page);
    eng::Task _portrait(std::string path);
    // The portrait picture: cropped to what is not fully transparent, grown by the margin and
    // clipped to the image; a fully transparent image is kept whole.
    static eng::Ref<eng::Image> _portrait_crop(const eng::Ref<eng::Image>& img, int margin = PORTRAIT_MARGIN);
    // Writes the PNG, making its folder when needed; false when nothing was written.
    static bool _save_png(const eng::Ref<eng::Image>& img, const std::string& path);
    // Prints the capture's FAIL line and ends the run with code 1.
    void _capture_failed(const std::string& tag, const std::string& why);

    void _ready() override;
    void _process(double dt) override;
    void _unhandled_input(const eng::InputEvent& event) override;

    // --- fields (public: the UI tests read them)
    eng::WeakRef<eng::Control> _page;
    std::string _page_name;
    PauseMenu* _options = nullptr;
    eng::WeakRef<CreditsRoll> _credits;
    eng::AudioStreamPlayer* _music = nullptr;
    eng::ColorRect* _black = nullptr;
    bool _going = false;
    std::shared_ptr<eng::Tween> _pop;
    std::shared_ptr<eng::Tween> _fade;

    eng::Control* _sky = nullptr;
    eng::Ref<eng::CanvasMaterial> _cloud_mat, _skyline_mat;
    eng::TextureRect* _glow = nullptr;
    eng::Control* _shade = nullptr;
    eng::SubViewportContainer* _stage_box = nullptr;
    eng::SubViewport* _view = nullptr;
    bool _view_follows = true;
    eng::Node3D* _record = nullptr;
    eng::MeshInstance3D* _blob = nullptr;
    QZ5Player* _hero = nullptr;
    QZ5Visual* _hero_vis = nullptr;
    std::string _hero_hat;
    eng::Camera3D* _camera = nullptr;
    float _cam_offset = CAM_OFFSET;
    eng::TextureRect* _logo = nullptr;
    Twinkle* _twinkle = nullptr;
    eng::Control* _press_box = nullptr;
    eng::Label* _press = nullptr;
    Ribbon* _ribbon = nullptr;

    double _t = 0.0;
    double _logo_k = 0.0;
    eng::TaskRef _capture;
};
