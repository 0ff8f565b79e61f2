// The world controller's test hooks: the choice of the one self-test of a run, the refusals
// made before anything is written, the watchdog, the movement harness the tests share, and the
// smoke report, still shot and victory set-up that live in the controller itself.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/render/camera_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/renderer.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/fountain_test.h"
#include "selftest/move_test.h"
#include "selftest/self_test.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using eng::Vec3;

const std::vector<std::string> GreyboxMain::MT_ACTIONS = {"move_forward", "move_back", "move_left", "move_right",
                                                          "jump",         "crouch",    "attack",    "dig"};

namespace {

// Simulated ticks the requested test has used, over every start of the world scene: a test
// that spans reloads has one budget, not one per reload. A hung test fails in simulated time
// instead of running until the outer timeout.
int64_t g_watch_ticks = 0;

std::string vec_text(const Vec3& v) { return SelfTest::format("(%g, %g, %g)", v.x, v.y, v.z); }

std::string resource_text(const eng::Resource* r, const char* kind) {
    if (!r) return "none";
    return SelfTest::format("<%s#%s>", kind, r->resource_name.c_str());
}

// One "ORPHAN" line for a mesh node that was built and never added to the scene or freed.
std::string orphan_line(const eng::MeshInstance3D& n) {
    eng::Ref<eng::Material> mat = n.material_override;
    if (!mat && n.mesh && n.mesh->get_surface_count() > 0) mat = n.mesh->surface_get_material(0);
    std::string shader, albedo, tex;
    if (auto* sm = dynamic_cast<eng::ShaderMaterial*>(mat.get()))
        shader = sm->shader ? (sm->shader->path.empty() ? sm->shader->resource_name : sm->shader->path) : "";
    const char* mat_kind = "Material";
    if (auto* st = dynamic_cast<eng::StandardMaterial3D*>(mat.get())) {
        mat_kind = "StandardMaterial3D";
        const eng::Color& c = st->albedo_color;
        albedo = SelfTest::format("(%g, %g, %g, %g)", c.r, c.g, c.b, c.a);
        if (st->albedo_texture) tex = st->albedo_texture->resource_name;
    } else if (dynamic_cast<eng::ShaderMaterial*>(mat.get())) {
        mat_kind = "ShaderMaterial";
    }
    std::string meta = "[";
    for (const std::string& k : n.get_meta_list()) meta += (meta.size() > 1 ? ", " : "") + k;
    meta += "]";
    return SelfTest::format("ORPHAN mesh=%s aabb=%s mat=%s shader=%s albedo=%s tex=%s kids=%d meta=%s",
                            resource_text(n.mesh.get(), "Mesh").c_str(), vec_text(n.get_aabb().size).c_str(),
                            resource_text(mat.get(), mat_kind).c_str(), shader.c_str(), albedo.c_str(), tex.c_str(),
                            n.get_child_count(), meta.c_str());
}

}  // namespace

// --- the one self-test of a run

bool GreyboxMain::_selftest_refused() {
    Game* game = Game::instance();
    auto line = SelfTest::refusal(args, game ? game->profile : Game::DEFAULT_PROFILE);
    if (!line) return false;
    SelfTest::print(*line);
    get_tree()->quit(1);
    return true;
}

void GreyboxMain::_start_selftest() {
    // The first test key given wins; later ones in the same run are ignored.
    const SelfTest::Entry* e = SelfTest::requested(args);
    if (!e) return;
    if (_selftest_refused()) return;
    const std::string key = e->key;
    if (e->sets_running && !(key == "structtest" && map_id == "home")) _test_running = true;

    eng::start(this, SelfTest::watchdog(*this, e->tag, (int64_t)std::llround(e->budget_s * 60.0), g_watch_ticks));

    if (key == "movetest")
        eng::start(this, _movetest());
    else if (key == "victorytest")
        eng::start(this, _victorytest());
    else if (key == "fountaintest")
        eng::start(this, FountainTest::run(*this));
    else if (key == "smoke")
        eng::start(this, _smoke());
    else if (key == "shot")
        eng::start(this, _shot());
    else {
        // Asked for, but not part of this build: say so instead of playing on as a game.
        SelfTest::print(std::string(e->tag) + " FAIL --" + key + " is not available in this build");
        get_tree()->quit(1);
    }
}

// --- the movement harness

QZ5Camera* GreyboxMain::_mt_camera() const { return cam; }

eng::Task GreyboxMain::_mt_reset(Vec3 pos, double yaw) {
    eng::Input& in = eng::Input::singleton();
    for (const std::string& a : MT_ACTIONS) in.action_release(a);
    if (player) {
        player->teleport(pos, yaw);
        // The camera hands its yaw to the hero every tick; without one the stick turns by this.
        player->view_yaw = yaw;
    }
    if (QZ5Camera* c = _mt_camera()) c->yaw = yaw;
    co_await _f(12);
}

void GreyboxMain::_mt_check(const std::string& name, bool ok, const std::string& detail) {
    _mt_results.push_back(SelfTest::entry(ok, name, detail));
    if (!ok) ++_mt_fail;
}

eng::Task GreyboxMain::_mt_jump_peak(MtPeak& out) {
    out = MtPeak{};
    if (!player) co_return;
    eng::Input& in = eng::Input::singleton();
    const double y0 = player->get_global_position().y;
    double top = y0;
    in.action_press("jump");
    co_await _f(2);
    out.kind = player->state_name();
    // Holding Jump exactly until the apex gives the full jump, without a jump cut.
    for (int frames = 0; (!player->is_grounded_state() || frames < 3) && frames < 400; ++frames) {
        if (player->vy <= 0.0) in.action_release("jump");
        top = std::max(top, (double)player->get_global_position().y);
        co_await _f(1);
    }
    in.action_release("jump");
    out.height = top - y0;
}

eng::Task GreyboxMain::_movetest() { return MoveTest::run(*this); }

// --- reports that live in the controller

eng::Task GreyboxMain::_smoke() {
    co_await _f(90);
    if (!_alive()) co_return;
    int poles = (int)get_tree()->get_nodes_in_group("pole").size();
    Vec3 p = player ? player->get_global_position() : Vec3(0);
    SelfTest::print(SelfTest::format(
        "SMOKE map=%s boxes=%d ghosts=%d markers=%d areas=%d drops=%d spirits=%d poles=%d player=(%.1f,%.1f,%.1f) "
        "state=%s",
        map_id.c_str(), builder ? builder->boxes : 0, builder ? (int)builder->ghosts.size() : 0, (int)data.markers.size(),
        builder ? (int)builder->touch_areas.size() : 0, totals.value("drop", 0),
        builder ? (int)builder->spirits.size() : 0, poles, p.x, p.y, p.z, player ? player->state_name().c_str() : ""));
    if (has_arg("orphans"))
        for (eng::Node* n : eng::Node::orphan_nodes())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n)) SelfTest::print(orphan_line(*mi));
    get_tree()->quit(0);
}

eng::Task GreyboxMain::_shot() {
    const std::string path = SelfTest::text(args, "shot");
    auto fail = [this](const std::string& why) {
        SelfTest::print("SHOT FAIL " + why);
        get_tree()->quit(1);
    };
    std::vector<double> tp, cam = {0, 60, 80, 0, 0, 0};
    if (has_arg("tp")) {
        auto v = SelfTest::numbers(SelfTest::text(args, "tp"));
        if (!v || v->size() < 3 || v->size() > 4) {
            fail("--tp= needs x,y,z or x,y,z,yaw, got \"" + SelfTest::text(args, "tp") + "\"");
            co_return;
        }
        tp = *v;
    }
    if (has_arg("cam")) {
        auto v = SelfTest::numbers(SelfTest::text(args, "cam"));
        if (!v || v->size() != 6) {
            fail("--cam= needs px,py,pz,lx,ly,lz, got \"" + SelfTest::text(args, "cam") + "\"");
            co_return;
        }
        cam = *v;
    }
    double fov = 60.0;
    if (has_arg("fov")) {
        auto v = SelfTest::numbers(SelfTest::text(args, "fov"));
        if (!v || v->size() != 1 || (*v)[0] <= 0.0 || (*v)[0] >= 180.0) {
            fail("--fov= needs degrees between 0 and 180, got \"" + SelfTest::text(args, "fov") + "\"");
            co_return;
        }
        fov = (*v)[0];
    }
    long frames = 45;
    if (has_arg("frames")) {
        auto v = SelfTest::whole(SelfTest::text(args, "frames"));
        if (!v || *v < 0) {
            fail("--frames= needs a whole number of frames, got \"" + SelfTest::text(args, "frames") + "\"");
            co_return;
        }
        frames = *v;
    }

    if (player && !tp.empty()) player->teleport(Vec3(tp[0], tp[1], tp[2]), tp.size() > 3 ? tp[3] : 0.0);
    auto* c = add<eng::Camera3D>();
    c->far = 1200.0f;
    c->fov = (float)fov;
    c->set_global_position(Vec3(cam[0], cam[1], cam[2]));
    c->look_at(Vec3(cam[3], cam[4], cam[5]), Vec3(0, 1, 0));
    c->make_current();

    auto t0 = std::chrono::steady_clock::now();
    // The frame the camera became current in is drawn at its end: the first one that counts.
    for (long i = 0; i <= frames; ++i) {
        co_await eng::next_frame();
        if (!_alive()) co_return;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double fps = secs > 0.0 ? (frames + 1) / secs : 0.0;

    eng::Renderer* r = eng::Renderer::current();
    if (!r || !r->is_ready()) {
        fail("no frame to capture: this run draws nothing (headless, or no renderer)");
        co_return;
    }
    eng::Ref<eng::Image> img = r->capture_frame();
    if (!img) {
        fail("the renderer gave no image of the frame");
        co_return;
    }
    if (!img->save_png(path)) {
        fail("could not write " + path);
        co_return;
    }
    SelfTest::print(SelfTest::format("SHOT saved %s  fps %.1f", path.c_str(), fps));
    get_tree()->quit(0);
}

eng::Task GreyboxMain::_victorytest() {
    co_await _f(60);
    if (!_alive()) co_return;
    if (!builder || builder->bosses.empty()) {
        SelfTest::print(SelfTest::format("VICTORY no boss for %s", mission.c_str()));
        get_tree()->quit(0);
        co_return;
    }
    // The boss's tired phase and last hit point are set through the boss fight, which this
    // build does not drive yet.
    SelfTest::print("VICTORY FAIL the boss cannot be brought to its last hit in this build");
    get_tree()->quit(1);
}
