// The world controller's story pieces: the four camera set pieces that borrow the view from
// the hero's orbit camera and hand it back (first-visit intro, opening flight, mission fly-in,
// prologue outro), the victory scene after each round against The Dodezavov, and the ending
// on the hub with the hero's son. Sections: [maths] [choice] [intro] [opening] [fly-in]
// [outro] [victory] [ending] [captures].
#include "greybox/greybox_main.h"

#include "anim/anim64.h"
#include "player/anim64_player.h"

#include "core/game.h"
#include "core/sfx.h"
#include "core/ui_style.h"
#include "dress/dress_kit.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/io/paths.h"
#include "engine/physics/area3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/timer.h"
#include "engine/task/tween.h"
#include "engine/ui/canvas_layer.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_keys.h"
#include "greybox/world_rules.h"
#include "greybox/world_structure.h"
#include "objects/boss.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"
#include "selftest/self_test_lines.h"
#include "story/moments.h"
#include "ui/credits_roll.h"
#include "ui/speech_bubbles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

using eng::Json;
using eng::Vec3;

// Six keys make five spans, and opening_pose relies on that count: it multiplies its progress by 5
// and clamps its index to 0..5, so adding or removing a key means changing those numbers too. Each
// row is camera position, look point and field of view in degrees. The view opens from 24 to 62,
// and the 62 is repeated in _play_opening as the fallback for the hand-back.
const std::array<GreyboxMain::CamKey, 6> GreyboxMain::OPENING_KEYS = {{
    {Vec3(0.0f, 40.0f, 58.0f), Vec3(0.0f, 66.0f, 150.0f), 24.0},
    {Vec3(4.0f, 36.0f, 64.0f), Vec3(0.0f, 34.0f, 150.0f), 30.0},
    {Vec3(10.0f, 24.0f, 60.0f), Vec3(0.0f, 8.0f, 0.0f), 40.0},
    {Vec3(6.0f, 10.0f, 40.0f), Vec3(0.0f, 3.5f, 8.0f), 50.0},
    {Vec3(-1.0f, 3.6f, 26.0f), Vec3(-1.5f, 2.2f, 10.0f), 56.0},
    {Vec3(-3.6f, 2.7f, 21.6f), Vec3(-1.8f, 1.8f, 10.0f), 62.0},
}};

// Fallback text: _prologue_outro speaks these unless the dialogue file gives at least one string
// of its own.
const std::vector<std::string> GreyboxMain::OUTRO_LINES = {
    "Every song I made is floating round that fountain now. One in every bubble.",
    "Every Master Tape I win back brings my sound back. Time to jump in.",
};

const std::vector<std::string> GreyboxMain::ENDING_LINES = {
    "Every Sound Bubble came home.",
    "The colour is back on every block.",
    "No middleman. No mask. Just the music.",
    "Under the stars, beside the boy.",
    "SUPER Q.Z.5\nThanks for playing.",
};

namespace {

// Simulated ticks the capture runs have used; a hung capture fails instead of running on.
int64_t g_story_watch = 0;
// At 60 ticks a second this is 180 simulated seconds. The opening and outro captures pass the same
// counter to their watchdogs.
constexpr int64_t CAPTURE_BUDGET_TICKS = 180 * 60;
// Seconds after the third closing line of the final round that its capture waits: the gold
// flash (0.6, fading at 2.5 a second) and the beat flash at 4.8 s are gone by then.
constexpr double VICTORY_SHOT5_DELAY = 0.6;

bool pressed(const char* action) { return eng::Input::singleton().is_action_just_pressed(action); }

// Catmull-Rom spline: the curve passes through p1 at w = 0 and p2 at w = 1, while p0 and p3 only
// shape its slope there. Neighbouring spans therefore join without a kink. At w = 0.5 the weights
// are -1/16, 9/16, 9/16 and -1/16.
Vec3 catmull(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float w) {
    const float w2 = w * w, w3 = w2 * w;
    return 0.5f * ((2.0f * p1) + (p2 - p0) * w + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * w2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * w3);
}

// Every call makes a new material, so the victory scene can fade one mask eye's colour and glow
// without changing any other part.
eng::Ref<eng::StandardMaterial3D> plain(uint32_t rgb, float roughness = 0.7f) {
    auto m = std::make_shared<eng::StandardMaterial3D>(ui_rgb(rgb));
    m->roughness = roughness;
    return m;
}

// The round's lines, banner and colour.
struct Round {
    // Spoken in this order. Their number also sets the spacing in middleman_victory, which spreads
    // them over the length of the scene.
    std::vector<std::string> lines;
    std::string banner;
    eng::Color colour;
};

// Levels of 1 and below give round one, and anything other than 2 above that gives the final
// round, which matches the level >= 3 test in middleman_victory. The final round needs at least
// three lines there, since its third one sets off the gold banner and flash.
Round round_of(int level) {
    if (level <= 1)
        return {{"\"This isn't over. I've got lawyers. I've got PAGES.\"", "The elevator doors close on The Dodezavov."},
                "ROUND 1 WON",
                UIStyle::GOLD};
    if (level == 2)
        return {{"The mask cracks right through. For one second, under it: VIDIVAVEZ.",
                 "Then a cloud of torn paper, and he's gone. The Abyss is open: World 7."},
                "THE MASK CRACKED",
                eng::Color::html("ff3a4d")};
    return {{"The mask hits the floor and splits in two, for good.", "No Vidivavez behind him now. No contracts. No pages.",
             "The masters are Q.Z.5's.", "NOT 4 SALE."},
            "NOT 4 SALE",
            UIStyle::GOLD};
}

}  // namespace

// ---------------------------------------------------------------- [maths]

double GreyboxMain::smooth01(double x) {
    // The clamp lets callers pass a time that has run past its end. The curve has zero slope at
    // both ends, so a camera move starts and stops gently: 0.25 gives 0.15625, 0.5 gives 0.5.
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Turns both bases into quaternions, which need pure rotations, hence the orthonormalizing; any
// scale in a or b is lost. The rotation is slerped while the position moves in a straight line. k
// is not clamped here, so callers pass it through smooth01 first.
eng::Transform3D GreyboxMain::blend_xform(const eng::Transform3D& a, const eng::Transform3D& b, double k) {
    const eng::Quat qa = glm::quat_cast(eng::basis_orthonormalized(a.basis));
    const eng::Quat qb = glm::quat_cast(eng::basis_orthonormalized(b.basis));
    const float w = (float)k;
    return {glm::mat3_cast(glm::slerp(qa, qb, w)), a.origin + (b.origin - a.origin) * w};
}

// World up is fixed at +Y, so the look point must differ from the position and must not lie
// straight above or below it.
eng::Transform3D GreyboxMain::look_xform(const Vec3& pos, const Vec3& at) {
    return eng::Transform3D(glm::mat3(1.0f), pos).looking_at(at, Vec3(0, 1, 0));
}

// Fast at first, then slowing to a stop. At half of OPENING_TIME the result is 1 - 0.5^2.2, about
// 0.78, so most of the path is already flown.
double GreyboxMain::opening_progress(double t) {
    return 1.0 - std::pow(1.0 - std::clamp(t / OPENING_TIME, 0.0, 1.0), 2.2);
}

// Scales progress to 0..5: the whole part picks the span and the rest is the place within it.
// Halfway through the flight f is about 3.91, so the pose lies 0.91 of the way from key 3 to key
// 4, with a field of view of about 55.9.
GreyboxMain::CamKey GreyboxMain::opening_pose(double t) {
    const double f = opening_progress(t) * 5.0;
    // The cap at 4 matters at the very end: f = 5 then gives span 4 with w = 1, which is exactly
    // the last key, instead of a sixth span that does not exist.
    const int i = std::min(4, (int)std::floor(f));
    const float w = float(f - i);
    // The first and last spans have no key beyond them, so the clamp repeats the end key as the
    // missing neighbour.
    auto key = [](int k) { return OPENING_KEYS[std::clamp(k, 0, 5)]; };
    CamKey out;
    out.pos = catmull(key(i - 1).pos, key(i).pos, key(i + 1).pos, key(i + 2).pos, w);
    out.at = catmull(key(i - 1).at, key(i).at, key(i + 1).at, key(i + 2).at, w);
    out.fov = key(i).fov + (key(i + 1).fov - key(i).fov) * smooth01(w);
    return out;
}

// Reads one row of six numbers: camera position, then look point. A row [0, 5, 20, 0, 1, 0] puts
// the camera at (0, 5, 20) looking at (0, 1, 0). Extra entries are ignored. The whole row is
// checked before anything is written, so pos and at keep their values when the result is false.
bool GreyboxMain::intro_shot(const Json& intro, size_t i, Vec3& pos, Vec3& at) {
    if (!intro.is_array() || i >= intro.size()) return false;
    const Json& s = intro[i];
    if (!s.is_array() || s.size() < 6) return false;
    for (size_t k = 0; k < 6; ++k)
        if (!s[k].is_number()) return false;
    pos = Vec3(s[0].get<double>(), s[1].get<double>(), s[2].get<double>());
    at = Vec3(s[3].get<double>(), s[4].get<double>(), s[5].get<double>());
    return true;
}

// Rounds to the nearest whole second: 2.9999 gives opening_03.png. Shots need to be at least a
// second apart to keep their own names, since 0.5 and 1.0 would both give opening_01.png.
std::string GreyboxMain::opening_frame_name(double t) {
    return SelfTestLines::format("opening_%02d.png", (int)std::floor(t + 0.5));
}

// Offsets pos by 1.1 along the local +X axis turned by yaw, which is in radians, and keeps the
// height. Yaw 0 gives +1.1 on X; a quarter turn gives -1.1 on Z.
Vec3 GreyboxMain::son_spot(const Vec3& pos, double yaw) {
    return pos + Vec3(float(1.1 * std::cos(yaw)), 0.0f, float(-1.1 * std::sin(yaw)));
}

// ---------------------------------------------------------------- [choice]

std::string GreyboxMain::choose_set_piece(const SetPieceCase& c) {
    // The order is the priority, and one piece at most is chosen. The opening comes before the
    // prologue because _opening_then_prologue runs the prologue itself afterwards. A first visit
    // to a map whose mission also has a camera gets the intro and no fly-in. An empty result means
    // no set piece.
    if (c.opening_load || c.opening_arg) return "opening";
    if (c.prologue_due) return "prologue";
    if (c.hub && c.outro_due) return "outro";
    if (c.first_visit) return "intro";
    if (!c.test_session && c.has_cam && !c.rebuild) return "fly-in";
    return "";
}

// The set pieces' start-up rows: each starts its routine and returns; start-up does not wait.
void GreyboxMain::_play_opening_flight() { eng::start(this, _opening_then_prologue()); }

// The request flag is cleared before the routine starts, so one request gives one outro however
// the routine ends.
void GreyboxMain::_play_outro() {
    prologue_outro = false;
    eng::start(this, _prologue_outro());
}

void GreyboxMain::_start_intro() {
    // Seen as soon as it starts: a skipped intro does not come back.
    if (Game* game = Game::instance()) game->set_flag("intro_" + map_id);
    eng::start(this, _play_intro());
}

// Only numbers among the first six entries are collected, so a single entry of another type leaves
// fewer than six and the fly-in is not started. Entries after the sixth are ignored.
void GreyboxMain::_play_fly_in() {
    const MapEntry& q = _mission_entry;
    std::vector<double> cam6;
    if (q && q->contains("cam") && (*q)["cam"].is_array() && (*q)["cam"].size() >= 6)
        for (size_t k = 0; k < 6; ++k)
            if ((*q)["cam"][k].is_number()) cam6.push_back((*q)["cam"][k].get<double>());
    if (cam6.size() == 6) eng::start(this, _fly_in(cam6));
}

// ---------------------------------------------------------------- [intro]

eng::Task GreyboxMain::_play_intro() {
    const Json intro = data.root.contains("intro") ? data.root["intro"] : Json::array();
    std::vector<std::pair<Vec3, Vec3>> shots;
    for (size_t i = 0; intro.is_array() && i < intro.size(); ++i) {
        Vec3 pos, at;
        if (intro_shot(intro, i, pos, at)) shots.emplace_back(pos, at);
    }
    // Rows that intro_shot refuses were simply left out. With none left, the routine ends before
    // it locks input or makes a camera, so there is nothing to undo; the title and the mission
    // text are not shown either.
    if (shots.empty()) co_return;
    if (player) player->input_locked = true;
    _intro_skip = false;
    auto* c = add<eng::Camera3D>();
    c->set_name("IntroCamera");
    c->fov = 60.0f;
    c->make_current();
    _intro_cam = c;
    const std::string sub = data.subtitle();
    // The title is timed to outlast the whole sequence by a second: three shots give 3 *
    // INTRO_SHOT + 1.
    say(data.title(map_id) + "\n" + sub, INTRO_SHOT * double(shots.size()) + 1.0);

    for (size_t i = 0; i < shots.size() && !_intro_skip; ++i) {
        const Vec3 from = shots[i].first, look = shots[i].second;
        // Each shot drifts a quarter of the way towards the next position while looking at its own
        // point, then the view cuts. With shots at x = 0 and x = 40 the first drifts to x = 10.
        // The last shot has no successor and stands still.
        const Vec3 to = i + 1 < shots.size() ? from + (shots[i + 1].first - from) * 0.25f : from;
        const eng::Transform3D a = look_xform(from, look);
        const eng::Transform3D b = look_xform(to, look);
        c->set_global_transform(a);
        double t = 0.0;
        while (t < INTRO_SHOT) {
            co_await eng::next_frame();
            // This comes before both the key test and the clock, so a pause freezes the shot and
            // presses made during it do not skip the intro.
            if (get_tree()->is_paused()) continue;
            if (pressed("jump") || pressed("interact") || pressed("attack")) {
                // The break leaves only this shot; the flag is what stops the outer loop from
                // starting the next one.
                _intro_skip = true;
                break;
            }
            t += _frame_dt;
            if (auto* ic = _intro_cam.get()) ic->set_global_transform(blend_xform(a, b, smooth01(t / INTRO_SHOT)));
        }
    }

    // Played out or skipped, both ways end here, so the camera is removed, the view returned and
    // the input lock released in either case.
    if (auto* ic = _intro_cam.get()) ic->queue_free();
    _intro_cam.reset();
    if (cam && cam->cam) {
        cam->cam->make_current();
        cam->snap();
    }
    if (player) player->input_locked = false;
    MapEntry q = WorldStructure::mission_of(data, mission);
    if (q && q->contains("name")) say(MapData::text(*q, "name", "") + "\n" + MapData::text(*q, "goal", ""), 5.0);
}

// ---------------------------------------------------------------- [opening]

eng::Task GreyboxMain::_opening_then_prologue() {
    _opening_task = eng::start(this, _play_opening());
    // Waiting here keeps the two apart: the prologue starts only after the flight has given back
    // the view and input. With _set_piece at "opening", _run_prologue then has the hero walk in
    // first.
    co_await _opening_task;
    if (!prologue) co_return;
    _run_prologue();
}

eng::Task GreyboxMain::_play_opening() {
    const std::string shot_dir = has_arg("opening-shot") ? arg_text("opening-shot") : "";
    const bool capture = !shot_dir.empty();
    if (capture) eng::start(this, SelfTestLines::watchdog(*this, "OPENINGSHOT", CAPTURE_BUDGET_TICKS, g_story_watch));
    if (Game* game = Game::instance()) game->set_flag("opening_seen");
    if (player) player->input_locked = true;
    // Remembered so that the end of the flight shows the HUD again only if it was showing before.
    const bool hud_was = _hud_layer && _hud_layer->is_visible();
    if (_hud_layer) _hud_layer->hide();
    auto* c = add<eng::Camera3D>();
    c->set_name("OpeningCamera");
    c->far = 4000.0f;
    c->fov = (float)OPENING_KEYS[0].fov;
    c->set_global_transform(look_xform(OPENING_KEYS[0].pos, OPENING_KEYS[0].at));
    c->make_current();
    // The routine sleeps between frames and the camera can be freed meanwhile, so it is looked up
    // again through this reference after a wait rather than through the raw pointer.
    eng::WeakRef<eng::Camera3D> fly(c);
    // The idle hero does not turn toward a camera that is only flying past.
    auto cam_turn = [this](bool on) {
        if (vis && vis->anim64 && vis->anim64->animator) vis->anim64->animator->_cam_turn_on = on;
    };
    cam_turn(false);

    // With no world music the flight brings the hub song itself.
    eng::WeakRef<eng::AudioStreamPlayer> song;
    // Captures get no song, and music that is already playing is left alone. When the file is
    // missing or does not load, song stays empty and the flight goes on without it.
    if (!capture && !(music && music->is_playing())) {
        auto full = eng::data_path(HUB_SONG);
        if (full && std::filesystem::exists(*full))
            if (eng::Ref<eng::AudioStream> stream = eng::AudioStream::load(full->string())) {
                auto* p = add<eng::AudioStreamPlayer>();
                p->set_name("OpeningSong");
                p->set_bus("Music");
                p->set_volume_db(-8.0f);
                p->set_stream(stream);
                p->play();
                song = p;
            }
    }

    double t = 0.0, next_shot = 0.0;
    bool skipped = false;
    std::filesystem::path dir(shot_dir);
    if (capture) {
        // The error-code form does not throw. If the folder cannot be made, the capture fails
        // later, when _save_drawn cannot write the picture.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // The first frames after start-up still show the view it began with.
        for (int i = 0; i < 2; ++i) {
            co_await eng::next_frame();
        }
    }
    while (t < OPENING_TIME) {
        const CamKey k = opening_pose(t);
        if (auto* fc = fly.get()) {
            fc->set_global_transform(look_xform(k.pos, k.at));
            fc->fov = (float)k.fov;
        }
        co_await eng::next_frame();
        if (get_tree()->is_paused()) continue;
        if (capture) {
            // The frame just drawn shows the pose set before the wait.
            if (t + 1e-9 >= next_shot) {
                // Named by the shot's own time: the summed frame steps fall a hair short of it.
                if (!_save_drawn("OPENINGSHOT", (dir / opening_frame_name(next_shot)).string())) co_return;
                next_shot += OPENING_SHOT_EVERY;
            }
            // A capture counts each frame as a thirtieth of a second, however long saving took, so
            // the same poses are pictured on each run. The continue below also passes over the
            // skip keys.
            t += 1.0 / 30.0;
            continue;
        }
        if (pressed("jump") || pressed("pause") || pressed(eng::kUiCancel)) {
            skipped = true;
            break;
        }
        t += _frame_dt;
    }

    // Done before the blend below, which reads the hero camera's pose as its target.
    if (cam) cam->snap();
    // A finished flight glides into the hero camera over HAND_BACK seconds. A skipped one leaves
    // out the glide and cuts straight over.
    if (!skipped && cam && cam->cam) {
        auto* fc = fly.get();
        const eng::Transform3D from = fc ? fc->get_global_transform() : eng::Transform3D();
        const double fov0 = fc ? fc->fov : 62.0;
        double b = 0.0;
        while (fc && b < HAND_BACK) {
            co_await eng::next_frame();
            if (get_tree()->is_paused()) continue;
            b += capture ? 1.0 / 30.0 : _frame_dt;
            fc = fly.get();
            if (!fc || !cam || !cam->cam) break;
            const double k = smooth01(b / HAND_BACK);
            // The target is read afresh each frame while the start stays fixed, so the blend ends
            // on the hero camera's current pose even if that has moved.
            fc->set_global_transform(blend_xform(from, cam->cam->get_global_transform(), k));
            fc->fov = float(fov0 + (cam->cam->fov - fov0) * k);
        }
    }
    // The hero camera takes the view before the flying one is freed, so the view is not left on a
    // camera that is about to go.
    if (cam && cam->cam) cam->cam->make_current();
    cam_turn(true);
    if (auto* fc = fly.get()) fc->queue_free();
    if (_hud_layer && hud_was && !has_arg("hide-hud")) _hud_layer->show();
    if (player) player->input_locked = false;
    // The title appears here only when no prologue follows.
    if (!prologue) say("SUPER Q.Z.5\nZoz Odu Ziduz", 4.0);

    if (capture) {
        SelfTestLines::print("OPENINGSHOT frames in " + shot_dir);
        get_tree()->quit(0);
        co_return;
    }
    // Holds for 6 s, then goes from -8 dB, the volume set at the start, to -60 dB over 5 s; the
    // player is freed 11 s after the flight. The tween runs on after this routine has returned, so
    // its callbacks hold the weak reference and check it.
    if (song) {
        // The song the flight brought plays on a little, then fades out on its own.
        eng::AudioStreamPlayer* p = song.get();
        auto tw = eng::create_tween(p);
        tw->tween_interval(6.0);
        tw->tween_method([song](const double& db) {
              if (auto* s = song.get()) s->set_volume_db((float)db);
          },
                         -8.0, -60.0, 5.0);
        tw->tween_callback([song] {
            if (auto* s = song.get()) s->queue_free();
        });
    }
}

// ---------------------------------------------------------------- [fly-in]

eng::Task GreyboxMain::_fly_in(std::vector<double> c6) {
    // The caller's vector is gone by the time this resumes, which is why c6 is taken by value. The
    // hero camera is checked after the wait, since it could have gone during it.
    co_await eng::next_frame();
    if (c6.size() < 6 || !cam || !cam->cam) co_return;
    auto* c = add<eng::Camera3D>();
    c->set_name("FlyCamera");
    // It takes the hero camera's field of view, so the hand-over is a pure move.
    c->fov = cam->cam->fov;
    const eng::Transform3D from = look_xform(Vec3(c6[0], c6[1], c6[2]), Vec3(c6[3], c6[4], c6[5]));
    c->set_global_transform(from);
    c->make_current();
    eng::WeakRef<eng::Camera3D> fly(c);
    // The idle hero does not turn toward a camera that is only flying past.
    auto cam_turn = [this](bool on) {
        if (vis && vis->anim64 && vis->anim64->animator) vis->anim64->animator->_cam_turn_on = on;
    };
    cam_turn(false);
    if (player) player->input_locked = true;
    double t = 0.0;
    while (t < HAND_BACK) {
        co_await eng::next_frame();
        if (get_tree()->is_paused()) continue;
        // A skip leaves the loop for the same clean-up as a finished move, so the view, head
        // turning and input are restored in both cases.
        if (pressed("jump") || pressed("attack")) break;
        t += _frame_dt;
        auto* fc = fly.get();
        if (!fc || !cam || !cam->cam) break;
        fc->set_global_transform(blend_xform(from, cam->cam->get_global_transform(), smooth01(t / HAND_BACK)));
    }
    if (cam && cam->cam) cam->cam->make_current();
    cam_turn(true);
    if (auto* fc = fly.get()) fc->queue_free();
    if (player) player->input_locked = false;
}

// ---------------------------------------------------------------- [outro]

eng::Task GreyboxMain::_prologue_outro() {
    const std::string shot = has_arg("outro-shot") ? arg_text("outro-shot") : "";
    // The value "true" names no picture file, so with it the outro plays in the ordinary way.
    const bool capture = !shot.empty() && shot != "true";
    if (capture) eng::start(this, SelfTestLines::watchdog(*this, "OUTRO", CAPTURE_BUDGET_TICKS, g_story_watch));
    std::vector<std::string> lines = OUTRO_LINES;
    if (auto path = eng::data_path("design/dialogue/prologue.json")) {
        // An unreadable file becomes a null value, which fails the is_object test and leaves the
        // built-in lines in place. In a readable one, entries that are not strings are dropped,
        // and a list left empty replaces nothing.
        Json d = eng::read_json_file(*path).value_or(Json());
        if (d.is_object() && d.contains("end") && d["end"].is_object() && d["end"].contains("lines") &&
            d["end"]["lines"].is_array()) {
            std::vector<std::string> found;
            for (const Json& l : d["end"]["lines"])
                if (l.is_string()) found.push_back(l.get<std::string>());
            if (!found.empty()) lines = found;
        }
    }

    if (player) player->input_locked = true;
    auto* c = add<eng::Camera3D>();
    c->set_name("OutroCamera");
    c->far = 4000.0f;
    c->fov = 55.0f;
    const Vec3 from(0.0f, 46.0f, 52.0f), to(18.0f, 34.0f, 40.0f), look(0.0f, 4.0f, 0.0f);
    c->set_global_transform(look_xform(from, look));
    c->make_current();
    eng::WeakRef<eng::Camera3D> air(c);

    // Shared with the connection, which may outlive this routine.
    auto closed = std::make_shared<bool>(false);
    // Two ways out of the loop: closed is set by the bubble signal when these lines finish, done
    // by the loop itself when there is nothing to wait for.
    bool done = false, speaking = false;
    if (bubbles)
        bubbles->finished.connect(this, [closed](std::string id) {
            if (id == "prologue_end") *closed = true;
        });
    double t = 0.0, since_speech = 0.0;
    bool shot_taken = false;
    while (!done && !*closed) {
        co_await eng::next_frame();
        if (*closed) break;
        if (get_tree()->is_paused()) continue;
        t += _frame_dt;
        if (auto* ac = air.get()) {
            // Sine-eased in and out over 9 s, then it holds where it is.
            const double k = 0.5 - 0.5 * std::cos(M_PI * std::min(t / 9.0, 1.0));
            // Halfway, at 4.5 s, k is 0.5 and the camera is at (9, 40, 46). The look point stays
            // fixed, so the view turns as the camera moves.
            ac->set_global_transform(look_xform(from + (to - from) * float(k), look));
        }
        if (!speaking && t >= HAND_BACK) {
            speaking = true;
            if (bubbles) bubbles->say(player, "prologue_end", "Q.Z.5", lines);
            // Without speech bubbles no signal would come to set closed, and the loop has no time
            // limit of its own.
            if (!bubbles || lines.empty()) done = true;
        }
        if (speaking) since_speech += _frame_dt;
        if (capture && speaking && !shot_taken && since_speech >= 2.5) {
            shot_taken = true;
            // The pose of this frame is drawn at its end: take the next one.
            co_await eng::next_frame();
            if (!_save_drawn("OUTRO", shot)) co_return;
            SelfTestLines::print("OUTRO shot saved");
            get_tree()->quit(0);
            co_return;
        }
    }
    if (cam && cam->cam) cam->cam->make_current();
    if (auto* ac = air.get()) ac->queue_free();
    if (player) player->input_locked = false;
    say("Walk up to a Sound Bubble round the fountain and press Interact to jump in.", 6.0);
}

// ---------------------------------------------------------------- [victory]

eng::Task GreyboxMain::middleman_victory(Boss* boss_node) {
    if (!boss_node) co_return;
    eng::WeakRef<Boss> boss(boss_node);
    // Level, marker text and position are read before the first wait, because the boss may be
    // freed while the scene sleeps.
    const int level = boss_node->level;
    if (_test_running || has_arg("bosstest") || has_arg("worldtest")) {
        SelfTestLines::print(SelfTestLines::format("VICTORY round %d (scene skipped in tests)", level));
        co_return;
    }
    const bool final_round = level >= 3;
    const bool victorytest = has_arg("victorytest");
    const std::string reveals = boss_node->marker ? MapData::text(*boss_node->marker, "reveals", "") : "";
    const Vec3 boss_at = boss_node->get_global_position();
    if (player) player->input_locked = true;
    in_scene = true;
    co_await eng::seconds(1.2, false);

    // The round's tape is pulled to the hero and awarded.
    if (!reveals.empty() && builder && player) {
        // Looks for the touch area whose marker id equals the boss marker's "reveals". Areas that
        // are not monitoring are passed over, and with no match the scene goes on without a tape.
        eng::Area3D* area = nullptr;
        for (const auto& ref : builder->touch_areas) {
            eng::Area3D* a = ref.get();
            if (!a || !a->is_monitoring() || !a->has_meta("marker")) continue;
            MapEntry m = a->get_meta("marker").as_entry();
            if (m && MarkerKeys::id(*m) == reveals) {
                area = a;
                break;
            }
        }
        if (area) {
            MapEntry m = area->get_meta("marker").as_entry();
            const Vec3 old = area->get_global_position();
            // One offset moves all the tape's parts, so they keep their places relative to each
            // other. With the tape at (10, 1, 0) and the hero at (4, 0, 0) it is (-6, 0, 0).
            // Spinners are matched by distance from the old position, which is why that is saved
            // before anything moves.
            const Vec3 off = player->get_global_position() + Vec3(0.0f, 1.0f, 0.0f) - old;
            for (const auto& ref : builder->spinners)
                if (eng::Node3D* s = ref.get(); s && glm::distance(s->get_global_position(), old) <= GreyboxBuilder::PICKUP_REACH)
                    s->set_global_position(s->get_global_position() + off);
            if (auto* label = dynamic_cast<eng::Node3D*>(area->get_meta("label").as_node()))
                label->set_global_position(label->get_global_position() + off);
            area->set_global_position(old + off);
            // Awaited, so the collecting is over before the test line below asks whether the tape
            // is held and before the victory camera takes the view.
            co_await _collect_tape(m, eng::WeakRef<eng::Area3D>(area));
        }
    }
    if (victorytest) {
        const std::string tape = reveals.empty() ? "" : mission_id(reveals);
        Game* game = Game::instance();
        SelfTestLines::print(SelfTestLines::format("VICTORY tape %s collected: %s", tape.c_str(),
                                         SelfTestLines::yes(game && !tape.empty() && game->has_tape(tape))));
    }

    if (player) player->input_locked = true;
    if (_hud_layer) _hud_layer->hide();
    auto* orbit = add<eng::Camera3D>();
    orbit->set_name("VictoryCamera");
    orbit->fov = 60.0f;
    orbit->make_current();
    eng::WeakRef<eng::Camera3D> oc(orbit);
    // Without a player the camera circles the place where the boss stood.
    const Vec3 hero = player ? player->get_global_position() : boss_at;
    Vec3 centre = hero + Vec3(0.0f, 1.3f, 0.0f);
    const Round r = round_of(level);
    if (moments) moments->banner(r.banner, r.colour, 2.4, 120);

    std::vector<eng::Ref<eng::StandardMaterial3D>> eyes;
    eng::OmniLight3D* glow = nullptr;
    if (final_round) {
        const Vec3 at(0.5f * (hero.x + boss_at.x), hero.y, 0.5f * (hero.z + boss_at.z));
        centre = at + Vec3(0.0f, 1.0f, 0.0f);
        auto mask = plain(0xf2ede4, 0.35f);
        for (int k = 0; k < 2; ++k) {
            // k is 0 or 1 and mirrors the halves: x is -0.45 for the left and +0.45 for the right,
            // with opposite tilts. Each eye is a child of its half, so it takes on that half's
            // position and tilt.
            auto* half = DressKit::part(this, DressKit::sphere(0.5, 16), mask, at + Vec3(-0.45f + 0.9f * k, 0.12f, 0.1f * k),
                                        Vec3(-1.35f, 0.4f - 0.9f * k, 0.3f - 0.6f * k), Vec3(0.55f, 0.75f, 0.18f));
            half->set_name(k == 0 ? "MaskHalfL" : "MaskHalfR");
            auto eye = plain(0xff1030);
            eye->emission_enabled = true;
            eye->emission = ui_rgb(0xff1030);
            eye->emission_energy_multiplier = 4.0f;
            DressKit::part(half, DressKit::sphere(0.09, 8), eye, Vec3(0.15f - 0.3f * k, 0.2f, 0.55f), Vec3(0.0f), Vec3(1.0f));
            eyes.push_back(eye);
        }
        glow = add<eng::OmniLight3D>();
        glow->set_name("VictoryLight");
        glow->light_color = ui_rgb(0xffcf3a);
        glow->omni_range = 9.0f;
        glow->light_energy = 0.0f;
        glow->set_global_position(at + Vec3(0.0f, 0.6f, 0.0f));
    }
    eng::WeakRef<eng::OmniLight3D> light(glow);

    const double length = final_round ? 9.0 : 6.5;
    const int n = (int)r.lines.size();
    int said = 0;
    double t = 0.0;
    bool shot0 = false, shot1 = false, shot5 = false;
    double third_line_t = -1.0;
    while (t < length) {
        co_await eng::next_frame();
        if (get_tree()->is_paused()) continue;
        t += _frame_dt;
        // The camera circles, backs off and climbs as t grows. At the end of the final round, t =
        // 9, it has turned 3.15 radians, about half a circle, at distance 12.8 and height 16.8.
        // The other rounds end at 6.5 s, at distance 9.1 and height 3.8.
        const double angle = (final_round ? 0.35 : 0.55) * t;
        const double dist = final_round ? 6.5 + 0.7 * t : 6.5 + 0.4 * t;
        const double height = final_round ? 2.2 + 0.18 * t * t : 2.2 + 0.25 * t;
        const Vec3 eye_at = centre + Vec3(float(std::sin(angle) * dist), float(height), float(std::cos(angle) * dist));
        const Vec3 look = centre + Vec3(0.0f, final_round ? float(0.25 * t) : 0.0f, 0.0f);
        if (auto* c = oc.get()) c->set_global_transform(look_xform(eye_at, look));
        // Line times are 0.6 s plus equal steps over length - 1. Four lines in 9 s come at 0.6,
        // 2.6, 4.6 and 6.6 s; two lines in 6.5 s at 0.6 and 3.35 s. The loop, rather than a plain
        // test, catches up when one long frame passes more than one of these times.
        while (said < n && t > 0.6 + said * (length - 1.0) / n) {
            say(r.lines[said], 3.0);
            ++said;
            if (final_round && said == 3) {
                third_line_t = t;
                if (Sfx* sfx = Sfx::instance()) sfx->play("ui_confirm_big", std::nullopt, -2.0f);
                if (moments) moments->banner("THE MASTERS ARE YOURS", UIStyle::GOLD, 2.4, 110);
                if (rules) rules->set_flash(eng::Color(1.0f, 0.85f, 0.35f, 0.6f));
            }
        }
        if (final_round) {
            // The remainder is small just after 0, 2.4 and 4.8 s, which gives three soft beats;
            // the limit of 6 s would stop the pulse before a fourth at 7.2 s.
            if (t < 6.0 && std::fmod(t, 2.4) < 0.05 && rules) rules->set_flash(eng::Color(1.0f, 0.85f, 0.4f, 0.25f));
            // The eyes hold full glow until 1.5 s and are dark at 4 s. At 2.75 s fade is 0.5 and
            // the glow is 2, half of its starting 4.
            const double fade = std::clamp((t - 1.5) / 2.5, 0.0, 1.0);
            for (auto& e : eyes) {
                e->emission_energy_multiplier = float(4.0 * (1.0 - fade));
                const eng::Color a = ui_rgb(0xff1030), b = ui_rgb(0x1a1418);
                e->albedo_color = eng::Color(a.r + (b.r - a.r) * fade, a.g + (b.g - a.g) * fade, a.b + (b.b - a.b) * fade, 1.0f);
            }
            if (auto* l = light.get()) l->light_energy = float(6.0 * std::min(t / 3.0, 1.0));
        }
        if (victorytest) {
            if (!shot0 && t > 2.0) shot0 = true, eng::start(this, _victory_shot(0));
            // The big moment once its gold flash has faded and the banner stands; in the
            // flash's own frame the picture is a gold wash with nothing to see.
            if (final_round && !shot5 && third_line_t >= 0.0 && t > third_line_t + VICTORY_SHOT5_DELAY)
                shot5 = true, eng::start(this, _victory_shot(5));
            if (!shot1 && t > length - 1.5) shot1 = true, eng::start(this, _victory_shot(1));
        } else if (t > 2.0 && (pressed("pause") || pressed(eng::kUiCancel))) {
            // This ends only the camera scene; after the final round the credits still follow. For
            // the first 2 s the keys do nothing.
            break;
        }
    }

    if (final_round) {
        auto roll_owner = std::make_unique<CreditsRoll>();
        // The raw pointer is taken before ownership moves into the tree, where the unique pointer
        // is left empty. The signal is connected first, so a finish cannot be missed.
        CreditsRoll* roll = roll_owner.get();
        auto rolled = std::make_shared<bool>(false);
        roll->finished.connect(this, [rolled] { *rolled = true; });
        add(std::move(roll_owner));
        if (victorytest) {
            eng::WeakRef<CreditsRoll> wr(roll);
            co_await eng::seconds(2.5);
            eng::start(this, _victory_shot(2));
            co_await eng::next_frame();
            co_await eng::next_frame();
            CreditsRoll* cr = wr.get();
            SelfTestLines::print(SelfTestLines::format("VICTORY round 3: scene + credits shown (skip prompt: %s)",
                                             SelfTestLines::yes(cr && cr->has_skip_hint())));
            // The final round's test ends here, so the "would go home now" line further down is
            // reached only by tests of the earlier rounds.
            get_tree()->quit(0);
            co_return;
        }
        while (!*rolled) {
            co_await eng::next_frame();
        }
    }
    in_scene = false;
    if (cam && cam->cam) cam->cam->make_current();
    if (auto* c = oc.get()) c->queue_free();
    if (_hud_layer && !has_arg("hide-hud")) _hud_layer->show();
    if (victorytest) {
        // The victory test reads what the scene showed and stops short of the trip home.
        SelfTestLines::print(SelfTestLines::format("VICTORY round %d: scene shown, would go home now", level));
        get_tree()->quit(0);
        co_return;
    }
    _go_hub();
}

eng::Task GreyboxMain::_victory_shot(int i) {
    // The argument that turns the test on also names the picture folder. With an empty value or
    // "true" no pictures are made, while the test still plays and prints its lines.
    const std::string dir = arg_text("victorytest");
    if (dir.empty() || dir == "true") co_return;
    bool ok = false;
    co_await SelfTestLines::capture(*this, (std::filesystem::path(dir) / SelfTestLines::format("victory_%d.png", i)).string(),
                                    [this](const std::string& path) { return _save_drawn("SHOT", path); }, ok);
    if (ok) SelfTestLines::print(SelfTestLines::format("SHOT victory_%d", i));
}

// ---------------------------------------------------------------- [ending]

eng::Node3D* GreyboxMain::_make_son(const Vec3& at, double yaw) {
    // A small capsule figure until the townsfolk's figures come: hoodie, pants, face.
    auto* son = add<eng::Node3D>();
    son->set_name("Son");
    auto hoodie = plain(0xffd84a), pants = plain(0x1d2240), skin = plain(0x8d5a3b);
    for (float side : {-0.11f, 0.11f})
        DressKit::part(son, DressKit::capsule(0.1, 0.8), pants, Vec3(side, 0.4f, 0.0f), Vec3(0.0f), Vec3(1.0f));
    DressKit::part(son, DressKit::capsule(0.26, 0.8), hoodie, Vec3(0.0f, 1.05f, 0.0f), Vec3(0.0f), Vec3(1.0f));
    for (float side : {-0.32f, 0.32f})
        DressKit::part(son, DressKit::capsule(0.08, 0.6), hoodie, Vec3(side, 1.05f, 0.0f), Vec3(0.0f), Vec3(1.0f));
    DressKit::part(son, DressKit::sphere(0.22, 16), skin, Vec3(0.0f, 1.68f, 0.0f), Vec3(0.0f), Vec3(1.0f));
    DressKit::part(son, DressKit::sphere(0.235, 16), pants, Vec3(0.0f, 1.74f, 0.03f), Vec3(0.0f), Vec3(1.0f, 0.7f, 1.0f));
    son->set_global_position(at);
    son->set_rotation(Vec3(0.0f, float(yaw), 0.0f));
    // The parts are laid out at a larger size and shrunk together about the figure's origin at
    // ground level, so the feet stay put: the head centre goes from 1.68 to about 1.04 above the
    // ground.
    son->set_scale(Vec3(0.62f));
    return son;
}

void GreyboxMain::_ending_check() {
    Game* game = Game::instance();
    // The son appears on every call that finds the MM-3 tape and a player; the song and closing
    // lines below are for the first time only.
    if (!game || !game->has_tape("MM-3") || !player) return;
    _make_son(son_spot(player->get_global_position(), player->facing), player->facing);
    if (game->flag("ending_seen")) return;
    // Set before the lines start, so an ending that is left early does not play again.
    game->set_flag("ending_seen");
    ending_until = _now_ms() + ENDING_QUIET_MS;
    if (music) {
        music->stop();
        music->queue_free();
        // The node is already queued for deletion, so the pointer is cleared before _start_music
        // runs.
        music = nullptr;
    }
    _start_music(ENDING_SONG);
    eng::start(this, _ending_lines());
}

eng::Task GreyboxMain::_ending_lines() {
    double at = 0.0;
    for (size_t i = 0; i < ENDING_LINES.size(); ++i) {
        const double when = 1.0 + 5.0 * double(i);
        // Waits for the difference from the previous line's time, so lines are due at 1, 6, 11, 16
        // and 21 s. Each shows for 4.8 s and is gone shortly before the next.
        co_await eng::seconds(when - at, false);
        at = when;
        say(ENDING_LINES[i], 4.8);
    }
}

// ---------------------------------------------------------------- [captures]

bool GreyboxMain::_save_drawn(const std::string& tag, const std::string& path) {
    // Each test runs only if the one before it passed, and the first failure leaves its reason in
    // why. Success leaves why empty. A failure prints the tag with FAIL and asks the tree to quit
    // with code 1; the caller still gets false and has to stop its own routine.
    eng::Renderer* r = eng::Renderer::current();
    std::string why;
    if (!r || !r->is_ready())
        why = "no frame to capture: this run draws nothing (headless, or no renderer)";
    else if (eng::Ref<eng::Image> img = r->capture_frame(); !img)
        why = "the renderer gave no image of the frame";
    else if (!img->save_png(path))
        why = "could not write " + path;
    if (why.empty()) return true;
    SelfTestLines::print(tag + " FAIL " + why);
    get_tree()->quit(1);
    return false;
}
