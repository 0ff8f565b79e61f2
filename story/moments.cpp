// The big moments: banners and the song card on their own screen layer, the Master Tape and
// world-open sequences as routines that lock the hero and hand him back at their end.
#include "story/moments.h"

#include "core/sfx.h"
#include "dress/dress_kit.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/io/paths.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/camera_3d.h"
#include "engine/render/font.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/node3d.h"
#include "engine/task/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "story/story_world.h"

#include <cmath>
#include <cwctype>
#include <filesystem>
#include <numbers>

using eng::Color;
using eng::Tween;
using eng::Vec2;
using eng::Vec3;

namespace {

constexpr const char* MIDDOT_SEP = "  \xC2\xB7  ";  // "  ·  "

// Remembers the length of each frame; it keeps running while the game is paused, so the
// per-frame steps of a moment advance as they should.
class FrameClock : public eng::Node {
public:
    // ALWAYS keeps _process running while the tree is paused.
    FrameClock() : eng::Node("FrameClock") { set_process_mode(PROCESS_MODE_ALWAYS); }
    void _process(double dt) override { last = dt; }
    // Before the first frame has been processed the clock answers with a sixtieth of a second, so
    // a step taken that early is neither zero nor wild.
    double last = 1.0 / 60.0;
};

// Works on code points, since changing single bytes would break letters outside ASCII. Each
// character maps to exactly one, and which letters beyond ASCII change depends on the C locale in
// force.
std::string upper_utf8(const std::string& s) {
    std::u32string u = eng::utf8_decode(s);
    for (char32_t& c : u) c = char32_t(std::towupper(wint_t(c)));
    return eng::utf8_encode(u);
}

// The text of a song list field; empty when absent or empty.
std::string field(const eng::Json& info, const char* key) {
    // Values that are not strings are turned into their JSON text, so a number 7 comes back as
    // "7"; null counts as absent.
    const eng::Json* v = eng::find_key(info, key);
    if (!v || v->is_null()) return "";
    if (v->is_string()) return v->get<std::string>();
    return eng::stringify_json(*v);
}

// Rotation part of a camera transform (the basis may carry scale from a parent rig).
eng::Quat rotation_of(const eng::Transform3D& t) { return glm::quat_cast(eng::basis_orthonormalized(t.basis)); }

// Turns along the shortest arc and moves in a straight line, both by the same share k: 0 gives the
// pose of a, 1 that of b. The result is rebuilt from a quaternion, so it has no scale even where a
// or b had one.
eng::Transform3D blend(const eng::Transform3D& a, const eng::Transform3D& b, float k) {
    eng::Quat q = glm::slerp(rotation_of(a), rotation_of(b), k);
    return {glm::mat3_cast(q), a.origin + (b.origin - a.origin) * k};
}

}  // namespace

// Both are children of this node and so live as long as it does; the raw pointers just refer to
// them.
Moments::Moments() : eng::Node("Moments") {
    _layer = add<eng::CanvasLayer>(LAYER, "MomentsLayer");
    _clock = add<FrameClock>();
}

Moments::~Moments() = default;

// The clock is stored as a plain node because its class is known to this file alone; hence the
// cast, with a sixtieth of a second as fallback.
double Moments::_frame_dt() const {
    auto* c = dynamic_cast<FrameClock*>(_clock);
    return c ? c->last : 1.0 / 60.0;
}

// Sparkles, the tape and the flying camera hang under this node and not under Moments itself. It
// can be null, so callers test it.
eng::Node* Moments::_world_root() const {
    if (main) return main->world_root();
    return get_parent();
}

// ------------------------------------------------------------------ banner

eng::Label* Moments::banner(const std::string& text, const Color& colour, double secs, int size) {
    // The label removes itself when its tween ends, 0.7 s plus secs after the first frame: 2.4 s
    // for secs = 1.7. Callers must not keep the returned pointer beyond that.
    auto l_owner = std::make_unique<eng::Label>(text);
    eng::Label* l = l_owner.get();
    l->set_name("Banner");
    UIStyle::head(l, size);
    l->add_theme_color_override("font_color", colour);
    l->add_theme_color_override("font_outline_color", UIStyle::OUTLINE);
    // The outline grows with the letters and is cut to a whole number: size 120 gives 28, size 96
    // gives 23.
    l->add_theme_constant_override("outline_size", int(size * 0.24));
    l->set_horizontal_alignment(eng::HAlign::CENTER);
    l->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
    l->set_anchors_preset(eng::Control::PRESET_CENTER);
    // Offsets count from the screen centre: a strip 1800 wide whose top lies 260 above it. The
    // height is 1.3 times the letter size, so size 120 ends 104 above the centre.
    l->set_offset(eng::SIDE_LEFT, -900.0f);
    l->set_offset(eng::SIDE_RIGHT, 900.0f);
    l->set_offset(eng::SIDE_TOP, -260.0f);
    l->set_offset(eng::SIDE_BOTTOM, -260.0f + size * 1.3f);
    // Unseen until its tween starts, so the frame spent measuring it shows nothing.
    l->modulate.a = 0.0f;
    l->scale = Vec2(2.4f);
    _layer->add(std::move(l_owner));

    // Label and time are parameters, not captures: a coroutine copies its parameters into its
    // frame, whereas captures would die with the lambda object when banner() returns.
    auto run = [](eng::Label* l, double secs) -> eng::Task {
        // The label has its laid out size only after a frame, and the pivot below needs it; with
        // the pivot in the middle it grows and shrinks around its centre.
        co_await eng::next_frame();
        l->pivot_offset = l->get_size() * 0.5f;
        l->scale = Vec2(2.4f);
        l->modulate.a = 0.0f;
        auto tw = eng::create_tween(l);
        auto set_scale = [l](const Vec2& s) { l->scale = s; };
        auto set_alpha = [l](const double& a) { l->modulate.a = float(a); };
        // The back curve shoots a little past full size and settles, which gives the stamp effect.
        // Each parallel() step runs beside the one before it; the others wait their turn.
        tw->tween_property<Vec2>(set_scale, Vec2(2.4f), Vec2(1.0f), 0.35).set_trans(Tween::TRANS_BACK).set_ease(Tween::EASE_OUT);
        tw->parallel().tween_property<double>(set_alpha, 0.0, 1.0, 0.15);
        tw->tween_interval(secs);
        tw->tween_property<double>(set_alpha, 1.0, 0.0, 0.35);
        tw->parallel().tween_property<Vec2>(set_scale, Vec2(1.0f), Vec2(1.15f), 0.35);
        tw->tween_callback([l] { l->queue_free(); });
    };
    eng::start(l, run(l, secs));
    return l;
}

// ------------------------------------------------------------------ song card

std::optional<eng::Json> Moments::song_info(const std::string& music) {
    // The file name without folder and extension is the key into the song list, so "music/abc.ogg"
    // looks up "abc". An empty name, a missing or unreadable list and an absent or empty entry all
    // give nullopt, and song_card() then shows nothing.
    const std::string key = std::filesystem::path(music).stem().string();
    if (key.empty()) return std::nullopt;
    std::optional<std::filesystem::path> path = eng::data_path(SONGS);
    if (!path) return std::nullopt;
    std::optional<eng::Json> list = eng::read_json_file(*path);
    if (!list || !list->is_object()) return std::nullopt;
    const eng::Json* entry = eng::find_key(*list, key);
    if (!entry || !entry->is_object() || entry->empty()) return std::nullopt;
    eng::Json info = *entry;
    // A song listed without a title is shown under its key, so the card's largest line is not
    // blank.
    if (field(info, "title").empty()) info["title"] = key;
    return info;
}

std::string Moments::now_playing_line(const std::string& place) {
    std::string line = "\xE2\x99\xAA  NOW PLAYING";  // "♪  NOW PLAYING"
    // An empty place leaves out the separator too, so the line does not end in a lone dot.
    if (!place.empty()) line += MIDDOT_SEP + upper_utf8(place);
    return line;
}

std::string Moments::by_line(const eng::Json& info) {
    std::string by = field(info, "artist");
    // An entry without an artist is credited to the hero; the producer is appended when there is
    // one, so artist "A" with prod "B" reads "A   ·   prod. B".
    if (by.empty()) by = "Q.Z.5";
    const std::string prod = field(info, "prod");
    if (!prod.empty()) by += "   \xC2\xB7   prod. " + prod;
    return by;
}

// Returns null for an unknown song. Otherwise the card slides in, stays and frees itself about
// 5.35 s after its first layout (0.45 + 4.5 + 0.4), so the pointer is good for a short time only.
eng::PanelContainer* Moments::song_card(const std::string& music, const std::string& place) {
    std::optional<eng::Json> info = song_info(music);
    if (!info) return nullptr;

    auto card_owner = std::make_unique<eng::PanelContainer>();
    eng::PanelContainer* card = card_owner.get();
    card->set_name("SongCard");
    card->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
    // Left and right are both tied to the right screen edge, as top and bottom are to the upper
    // one. The offsets therefore span no width or height, and the card's size comes from its
    // content.
    card->set_anchor(eng::SIDE_LEFT, 1.0f);
    card->set_anchor(eng::SIDE_RIGHT, 1.0f);
    card->set_anchor(eng::SIDE_TOP, 0.0f);
    card->set_anchor(eng::SIDE_BOTTOM, 0.0f);
    card->set_offset(eng::SIDE_TOP, 120.0f);
    card->set_offset(eng::SIDE_BOTTOM, 120.0f);
    card->set_offset(eng::SIDE_LEFT, 20.0f);
    card->set_offset(eng::SIDE_RIGHT, 20.0f);

    auto style = std::make_shared<eng::StyleBoxFlat>();
    style->bg_color = UIStyle::rgb(0x120d21, 0.86f);
    style->border_color = UIStyle::GOLD;
    // The gold border is drawn on the right side alone, where the card meets the screen edge; the
    // rounded corners are on the left for the same reason.
    style->set_border_width(eng::SIDE_RIGHT, 8);
    style->set_corner_radius(eng::CORNER_TOP_LEFT, 14);
    style->set_corner_radius(eng::CORNER_BOTTOM_LEFT, 14);
    style->set_content_margin(eng::SIDE_LEFT, 26);
    style->set_content_margin(eng::SIDE_RIGHT, 34);
    style->set_content_margin(eng::SIDE_TOP, 14);
    style->set_content_margin(eng::SIDE_BOTTOM, 16);
    card->add_theme_stylebox_override("panel", style);

    auto* col = card->add<eng::VBoxContainer>();
    col->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
    col->add_theme_constant_override("separation", 2);

    auto top = UIStyle::label(now_playing_line(place), 22, UIStyle::GOLD);
    top->set_name("Top");
    col->add(std::move(top));
    auto title = UIStyle::label(field(*info, "title"), 58, UIStyle::INK);
    title->set_name("Title");
    title->add_theme_constant_override("outline_size", 12);
    title->add_theme_color_override("font_outline_color", Color(0, 0, 0, 0.8f));
    col->add(std::move(title));
    auto by = UIStyle::label(by_line(*info), 26, UIStyle::INK);
    by->set_name("By");
    col->add(std::move(by));
    // The line is added when the song names an origin, so the card is lower without it and has no
    // empty row.
    if (std::string from = field(*info, "from"); !from.empty()) {
        auto f = UIStyle::label(from, 22, UIStyle::SOFT);
        f->set_name("From");
        col->add(std::move(f));
    }
    // Off screen until it has been measured.
    card->modulate.a = 0.0f;
    _layer->add(std::move(card_owner));

    // The card is handed in as a parameter for the same reason as the label in banner(): the frame
    // must own what it uses after the first wait.
    auto run = [](eng::PanelContainer* card) -> eng::Task {
        co_await eng::next_frame();
        // One more frame is granted if the layout has not yet given a width; the slide is worked
        // out from it.
        if (card->get_size().x <= 0.0f) co_await eng::next_frame();
        const float w = card->get_size().x;
        const float vw = card->get_viewport_rect().size.x;
        const float y = card->get_position().y;
        auto set_x = [card, y](const double& x) { card->set_position({float(x), y}); };
        // Placed beyond the edge before it becomes opaque, so it is never seen at its unmeasured
        // position. On a view 1920 wide a card of 500 slides from 1940 to 1420 and later back; the
        // height read above stays fixed.
        set_x(vw + 20.0);
        card->modulate.a = 1.0f;
        auto tw = eng::create_tween(card);
        tw->tween_property<double>(set_x, vw + 20.0, double(vw - w), 0.45).set_trans(Tween::TRANS_BACK).set_ease(Tween::EASE_OUT);
        tw->tween_interval(4.5);
        tw->tween_property<double>(set_x, double(vw - w), vw + 20.0, 0.4).set_trans(Tween::TRANS_SINE).set_ease(Tween::EASE_IN);
        tw->tween_callback([card] { card->queue_free(); });
    };
    eng::start(card, run(card));
    return card;
}

// ------------------------------------------------------------------ sparkles

void Moments::_sparkles(const Vec3& at, int n) {
    // Without a world to hang them in no sparkles are made. Each one is freed by its own tween, so
    // nobody has to keep track of them.
    eng::Node* root = _world_root();
    if (!root) return;
    // Colours go round in order, not by chance: 18 sparkles give 5, 5, 4 and 4 of the four.
    static const Color COLOURS[4] = {UIStyle::rgb(0xfff3a8), UIStyle::rgb(0xffcf3a), UIStyle::rgb(0xff9ad5),
                                     UIStyle::rgb(0x8ff0f0)};
    auto quad = std::make_shared<eng::QuadMesh>(Vec2(0.22f, 0.22f));
    for (int i = 0; i < n; ++i) {
        // The mesh is shared but each sparkle gets a material of its own, because its tween fades
        // that material's alpha.
        auto mat = std::make_shared<eng::StandardMaterial3D>(COLOURS[i % 4]);
        mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
        mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
        mat->billboard_mode = eng::StandardMaterial3D::BILLBOARD_ENABLED;
        auto* s = root->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* s) {
            s->set_name("Sparkle");
            s->material_override = mat;
        }, quad);
        // Set once the sparkle is in the tree, since a global position depends on its parents.
        s->set_global_position(at);

        // The vertical range leans upward, from -0.3 to 1.2, so the burst rises more than it
        // falls.
        Vec3 dir((float)eng::randf_range(-1.0, 1.0), (float)eng::randf_range(-0.3, 1.2),
                 (float)eng::randf_range(-1.0, 1.0));
        // A vector of almost no length cannot be normalized, so straight up stands in for it. The
        // length is then drawn anew, which puts the end point 1.8 to 3.6 away.
        if (glm::length(dir) < 1e-5f) dir = Vec3(0, 1, 0);
        dir = glm::normalize(dir) * (float)eng::randf_range(1.8, 3.6);

        // Read back in the parent's space, because the tween below writes the local position.
        const Vec3 from = s->get_position();
        auto tw = eng::create_tween(s);
        tw->tween_property<Vec3>([s](const Vec3& p) { s->set_position(p); }, from, from + dir, 0.8)
            .set_trans(Tween::TRANS_QUAD)
            .set_ease(Tween::EASE_OUT);
        // The fade starts 0.3 s into the flight and lasts 0.8 s, so it outlives the movement by
        // 0.3 s; the sparkle is removed after it, at about 1.1 s.
        tw->parallel()
            .tween_property<double>([mat](const double& a) { mat->albedo_color.a = float(a); }, 1.0, 0.0, 0.8)
            .set_delay(0.3);
        tw->tween_callback([s] { s->queue_free(); });
    }
}

// ------------------------------------------------------------------ cassette

std::unique_ptr<eng::Node3D> Moments::_cassette(const Color& label_colour) {
    using K = DressKit;
    // Built around its own origin and given to the caller, who owns it until it is added to a
    // parent. The depths differ slightly, 0.14 for the shell, 0.15 for the label and 0.16 for the
    // reels, so the front faces do not lie in one plane and flicker.
    auto c = std::make_unique<eng::Node3D>("Cassette");
    K::part(c.get(), K::box({1.0f, 0.64f, 0.14f}), K::std(UIStyle::rgb(0x1c1a24), 0.35), Vec3(0.0f));
    K::part(c.get(), K::box({0.86f, 0.32f, 0.15f}), K::std(label_colour, 0.5, 0.0, 0.4), Vec3(0.0f, 0.09f, 0.0f));
    for (float x : {-0.22f, 0.22f})
        K::part(c.get(), K::cyl(0.1, 0.1, 0.16, 12), K::std(UIStyle::rgb(0xf4f1ea), 0.3), Vec3(x, -0.12f, 0.0f),
                Vec3(std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f));
    K::part(c.get(), K::box({0.6f, 0.14f, 0.15f}), K::std(UIStyle::rgb(0x2b2836), 0.4), Vec3(0.0f, -0.22f, 0.0f));
    return c;
}

// ------------------------------------------------------------------ Master Tape

eng::Task Moments::tape_get(Vec3 at, std::string tape_name) {
    // A second tape taken during a running moment returns here and shows nothing. Position and
    // name are passed by value, as the caller's variables may be gone after the first wait.
    if (busy) co_return;
    busy = true;
    // Hero, music and tape are held weakly because the world can be torn down while this routine
    // waits.
    eng::WeakRef<QZ5Player> hero(main ? main->hero() : nullptr);
    if (hero) hero->input_locked = true;

    // The music ducks under the jingle and comes back at the end.
    eng::WeakRef<eng::AudioStreamPlayer> music(main ? main->song_player() : nullptr);
    // The volume before the duck is kept for the end: from -6 dB the song sinks to -20 dB and
    // later climbs back to -6 dB.
    const float level = music ? music->get_volume_db() : 0.0f;
    if (auto* m = music.get()) {
        auto tw = eng::create_tween(m);
        tw->tween_property<double>([m](const double& db) { m->set_volume_db(float(db)); }, level, level - 14.0, 0.25);
    }
    if (Sfx* sfx = Sfx::instance()) sfx->play("jingle_tape", std::nullopt, -1.0f);

    auto* holder = new eng::Node3D("TapeMoment");
    auto tape = _cassette(UIStyle::rgb(0xffcf3a));
    tape->set_scale(Vec3(2.6f));
    eng::Node3D* cassette = holder->add(std::move(tape));
    auto* light = holder->add<eng::OmniLight3D>();
    light->set_name("Glow");
    light->light_color = UIStyle::rgb(0xffd76a);
    light->omni_range = 7.0f;
    // Light and halo start invisible, the halo through the alpha of 0 in its colour, and are faded
    // in by the tween below.
    light->light_energy = 0.0f;
    auto halo_mat = std::make_shared<eng::StandardMaterial3D>(Color(1.0f, 0.85f, 0.35f, 0.0f));
    halo_mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    halo_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    // Draws the inner side of the sphere as well, so both its walls add to the glow.
    halo_mat->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
    auto* halo = holder->add<eng::MeshInstance3D>(std::make_shared<eng::SphereMesh>(0.9f, 20, 10));
    halo->set_name("Halo");
    halo->material_override = halo_mat;
    if (eng::Node* root = _world_root()) root->add_child(holder);
    // Set after the holder has been added to the world, since a global position depends on the
    // parents.
    holder->set_global_position(at);
    eng::WeakRef<eng::Node3D> hold(holder);

    // Worked out once: 2.9 above the hero, or above the tape's own place when there is no hero.
    // His input is locked, so he is not steered away from under it.
    const Vec3 target = (hero ? hero->get_global_position() : at) + Vec3(0.0f, 2.9f, 0.0f);
    {
        auto tw = eng::create_tween(holder);
        // The rise, the light and the halo start together instead of one after another.
        tw->set_parallel(true);
        tw->tween_property<Vec3>([holder](const Vec3& p) { holder->set_global_position(p); }, at, target, 0.55)
            .set_trans(Tween::TRANS_BACK)
            .set_ease(Tween::EASE_OUT);
        tw->tween_property<double>([light](const double& e) { light->light_energy = float(e); }, 0.0, 3.0, 0.4);
        tw->tween_property<double>([halo_mat](const double& a) { halo_mat->albedo_color.a = float(a); }, 0.0, 0.35, 0.4);
    }
    banner("MASTER TAPE!", UIStyle::GOLD, 1.7, 120);
    if (main) main->say(tape_name, 3.0);
    _sparkles(target, 18);

    // Runs for 2.1 s by the frame clock, and the time moves the tape as well as ending the loop.
    // At 6 radians a second the cassette makes about two turns.
    for (double t = 0.0; t < 2.1;) {
        co_await eng::next_frame();
        // Must stay ahead of the lines below: cassette and halo are children of the holder and die
        // with it. After the break the flight upward is skipped, but music, input and busy are
        // still put right.
        if (!hold) break;
        const double dt = _frame_dt();
        t += dt;
        cassette->rotate_y(float(6.0 * dt));
        holder->translate(Vec3(0.0f, float(std::sin(6.0 * t) * 0.004), 0.0f));
        // Pulses between 0.88 and 1.12 of its size.
        halo->set_scale(Vec3(float(1.0 + 0.12 * std::sin(9.0 * t))));
    }

    if (hold) {
        // Read now and not taken from target, because the bobbing has shifted the tape a little
        // since it arrived.
        const Vec3 p = holder->get_position();
        const Vec3 s = holder->get_scale();
        auto tw = eng::create_tween(holder);
        tw->set_parallel(true).set_trans(Tween::TRANS_SINE).set_ease(Tween::EASE_IN);
        tw->tween_property<Vec3>([holder](const Vec3& v) { holder->set_position(v); }, p, p + Vec3(0.0f, 7.0f, 0.0f), 0.4);
        tw->tween_property<Vec3>([holder](const Vec3& v) { holder->set_scale(v); }, s, Vec3(0.1f), 0.4);
        co_await eng::wait_for(tw);
        // Asked through the weak reference again, as the tape may have gone with its world during
        // the tween.
        if (auto* h = hold.get()) h->queue_free();
    }

    // Fetched anew: the world may have changed its music meanwhile.
    if (auto* m = main ? main->song_player() : nullptr) {
        auto tw = eng::create_tween(m);
        // The start value is fetched by the getter and not given as a number, so the climb begins
        // at the volume the player really has, even if it is a new one that was never ducked.
        tw->tween_property<double>([m]() { return double(m->get_volume_db()); },
                                   [m](const double& db) { m->set_volume_db(float(db)); }, double(level), 0.8);
    }
    // Reached on each way through once the moment has begun; the hero would stay locked and later
    // tapes would be ignored without these two lines.
    if (hero) hero->input_locked = false;
    busy = false;
}

// ------------------------------------------------------------------ world open

Vec3 Moments::view_point(const Vec3& b) {
    // The camera's place lies 9 from the bubble toward the hub's centre at (0, 11, 0), and 3
    // higher. For a bubble at (40, 11, 0) the direction is (-1, 0, 0), which gives (31, 14, 0).
    Vec3 toward = Vec3(0.0f, 11.0f, 0.0f) - b;
    // A bubble right at the hub's centre has no direction: look from the side.
    Vec3 dir = glm::length(toward) > 1e-4f ? glm::normalize(toward) : Vec3(0.0f, 0.0f, 1.0f);
    return b + dir * 9.0f + Vec3(0.0f, 3.0f, 0.0f);
}

eng::Task Moments::world_open(eng::Node3D* bubble_node, std::string world_name) {
    // Set for the whole sequence, so a tape_get() called meanwhile returns at once.
    busy = true;
    eng::WeakRef<QZ5Player> hero(main ? main->hero() : nullptr);
    if (hero) hero->input_locked = true;
    eng::WeakRef<eng::Node3D> bubble(bubble_node);
    eng::WeakRef<eng::Camera3D> hero_cam(main && main->hero_cam() ? main->hero_cam()->cam : nullptr);
    const Vec3 b = bubble ? bubble->get_global_position() : Vec3(0.0f);

    eng::WeakRef<eng::Camera3D> fly;
    // The end pose of the flight, standing at the view point and looking at the bubble; the way
    // back starts from it too.
    eng::Transform3D goal = eng::Transform3D(glm::mat3(1.0f), view_point(b)).looking_at(b, Vec3(0, 1, 0));
    // Without a hero camera there is no flight, but sounds, sparkles, banner and text still play.
    if (hero_cam) {
        auto* c = new eng::Camera3D();
        c->set_name("MomentCamera");
        c->far = 4000.0f;
        if (eng::Node* root = _world_root()) root->add_child(c);
        const eng::Transform3D start = hero_cam->get_global_transform();
        // Takes over in exactly the hero camera's place before it becomes current, so the switch
        // itself cannot be seen.
        c->set_global_transform(start);
        c->make_current();
        fly = c;
        auto tw = eng::create_tween(c);
        tw->tween_method([c, start, goal](const double& k) { c->set_global_transform(blend(start, goal, float(k))); },
                         0.0, 1.0, 1.1)
            .set_trans(Tween::TRANS_SINE)
            .set_ease(Tween::EASE_IN_OUT);
        co_await eng::wait_for(tw);
    }

    if (Sfx* sfx = Sfx::instance()) {
        sfx->play("chime", std::nullopt, -2.0f);
        sfx->play("gate_open", std::nullopt, -4.0f);
    }
    _sparkles(b, 30);
    if (auto* bn = bubble.get()) {
        // The bubble swells to 1.7 times its own scale and returns to it, whatever that scale was.
        const Vec3 s = bn->get_scale();
        auto tw = eng::create_tween(bn);
        auto set = [bn](const Vec3& v) { bn->set_scale(v); };
        tw->tween_property<Vec3>(set, s, s * 1.7f, 0.35).set_trans(Tween::TRANS_BACK).set_ease(Tween::EASE_OUT);
        tw->tween_property<Vec3>(set, s * 1.7f, s, 0.6);
    }
    banner("NEW WORLD OPEN", UIStyle::rgb(0x8ff0f0), 2.0, 96);
    if (main) main->say(world_name, 3.5);

    // The view rests here while the banner, 2.7 s long with its fades, plays almost to its end.
    co_await eng::seconds(2.6);

    if (auto* c = fly.get()) {
        // The hero camera keeps following meanwhile, so the way back is read at every step.
        auto tw = eng::create_tween(c);
        tw->tween_method(
              [c, goal, hero_cam](const double& k) {
                  // When the hero camera is gone the flying one just stays where it is.
                  if (auto* h = hero_cam.get()) c->set_global_transform(blend(goal, h->get_global_transform(), float(k)));
              },
              0.0, 1.0, 0.9)
            .set_trans(Tween::TRANS_SINE)
            .set_ease(Tween::EASE_IN_OUT);
        co_await eng::wait_for(tw);
    }
    // The hero camera is made current before the flying one is freed, so the view does not lose
    // its camera in between.
    if (auto* h = hero_cam.get()) h->make_current();
    if (auto* c = fly.get()) c->queue_free();
    if (hero) hero->input_locked = false;
    busy = false;
}
