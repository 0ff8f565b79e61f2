// The loading screen and iris in simulated frames: the title-screen, travel and world-change
// sequences with their timings, the iris radius over time, steps that are ignored, the forced
// frame of each step, and operations that take over from one still running.
#include "core/transition.h"

#include "engine/io/paths.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/task/task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double DT = 1.0 / 60.0;
constexpr double HALF_PI = std::numbers::pi / 2.0;

struct TransitionTest : ::testing::Test {
    std::unique_ptr<eng::SceneTree> tree;
    Transition* t = nullptr;
    double clock = 0.0;
    std::vector<std::string> drawn;  // the percentage at each forced frame

    void SetUp() override {
        eng::set_data_dir(QZ5_SOURCE_DIR);
        tree = std::make_unique<eng::SceneTree>();
        tree->draw_now = [this] { drawn.push_back(t->_percent->text); };
        t = Transition::install(*tree);
        t->_clock = [this] { return clock; };
    }
    void TearDown() override {
        tree.reset();
        eng::set_data_dir({});
    }
    void frame() {
        clock += DT;
        tree->process_frame(DT);
        tree->end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames run until the routine has ended (at most `limit`).
    int frames_until_done(const eng::TaskRef& r, int limit = 600) {
        int n = 0;
        while (!r.is_done() && n < limit) {
            frame();
            ++n;
        }
        return n;
    }
    std::string percent() const { return t->_percent->text; }
};

TEST_F(TransitionTest, StartsHiddenOnTheTopLayer) {
    EXPECT_EQ(Transition::instance(), t);
    EXPECT_EQ(Transition::install(*tree), t);  // one per run
    EXPECT_EQ(t->_layer->layer, 90);
    EXPECT_FALSE(t->layer_shown());
    EXPECT_FALSE(t->active);
    for (eng::Control* c : {(eng::Control*)t->_iris, (eng::Control*)t->_bg, (eng::Control*)t->_portrait,
                            (eng::Control*)t->_percent, (eng::Control*)t->_title, (eng::Control*)t->_step})
        EXPECT_FALSE(c->is_visible()) << c->get_name();
    EXPECT_FLOAT_EQ(t->iris_radius(), 1.5f);
    EXPECT_EQ(t->tint(), Transition::DEFAULT_TINT);
    EXPECT_EQ(t->_iris->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);
    EXPECT_EQ(t->_bg->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);
    EXPECT_EQ(t->_root->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);
    // Our iris file, not the plain fallback.
    EXPECT_NE(Transition::IRIS.find("sin(9.0 * a + 7.0 * t)"), std::string::npos);
    ASSERT_NE(t->_portrait->material, nullptr);  // the fill shader is in the game data
    EXPECT_EQ(t->_portrait->material, t->_fill_mat);
}

// The build draws the portrait: the hero standing on a clear ground, shaped for the portrait's
// 460 x 700 box, so the fill has a figure to fill and nothing around it to grey.
TEST_F(TransitionTest, ThePortraitIsTheHeroOnAClearGround) {
    ASSERT_NE(t->_portrait->texture, nullptr) << Transition::PORTRAIT << " was not generated";
    eng::Ref<eng::Image> img = t->_portrait->texture->get_image();
    ASSERT_NE(img, nullptr);
    const int w = img->get_width(), h = img->get_height();
    EXPECT_NEAR(double(w) / h, 460.0 / 700.0, 0.02);
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ(img->get_pixel(x, y).a, 0.0f) << "corner " << x << "," << y;
    EXPECT_GT(img->get_pixel(w / 2, h / 2).a, 0.99f);  // the hoodie
    const eng::Rect2i used = img->get_used_rect();
    EXPECT_GT(used.height, h * 9 / 10);  // from the soles to the ears
}

TEST_F(TransitionTest, FromTheTitleScreen) {
    t->loading("SUPER Q.Z.5", "Loading your game");
    EXPECT_TRUE(t->active);
    EXPECT_TRUE(t->layer_shown());
    EXPECT_TRUE(t->loading_shown());
    EXPECT_FALSE(t->iris_shown());
    EXPECT_TRUE(t->_portrait->is_visible() && t->_title->is_visible() && t->_step->is_visible());
    EXPECT_EQ(t->_title->text, "SUPER Q.Z.5");
    EXPECT_EQ(t->_step->text, "Loading your game");
    EXPECT_EQ(percent(), "0%");

    // The world build's steps, each drawn at once; a lower step never lowers what is shown.
    t->step(0.12, "Reading the map");
    t->step(0.2, "Building Westside");
    t->step(0.5, "Placing the tapes and CDs");
    t->step(0.2);
    t->step(0.88, "Lights and weather");
    EXPECT_EQ(drawn, (std::vector<std::string>{"12%", "20%", "50%", "50%", "88%"}));
    EXPECT_DOUBLE_EQ(t->_p, 0.88);
    EXPECT_EQ(t->_step->text, "Lights and weather");
    EXPECT_FLOAT_EQ(t->_fill_mat->get_float("progress"), 0.88f);

    eng::TaskRef run = t->done();
    // The bar runs to 100 in 0.45 s ...
    frames(13);
    EXPECT_GT(t->_shown_p, 0.88);
    EXPECT_LT(t->_shown_p, 1.0);
    frames(14);  // 27 frames = 0.45 s
    EXPECT_EQ(percent(), "100%");
    EXPECT_FLOAT_EQ(t->_fill_mat->get_float("progress"), 1.0f);
    // ... holds 0.25 s ...
    frames(13);
    EXPECT_TRUE(t->loading_shown());
    frames(3);  // 43 frames: past 0.7 s
    EXPECT_FALSE(t->loading_shown());
    EXPECT_TRUE(t->iris_shown());
    EXPECT_LT(t->iris_radius(), 0.1f);
    EXPECT_TRUE(t->active);
    // ... then the iris opens in 0.8 s and everything hides.
    int n = frames_until_done(run);
    EXPECT_NEAR(n, 48, 2);
    EXPECT_FALSE(t->active);
    EXPECT_FALSE(t->layer_shown());
    EXPECT_FALSE(t->iris_shown());
    EXPECT_FLOAT_EQ(t->iris_radius(), 1.4f);
    // A fresh run opens onto the shader's own dark purple.
    EXPECT_EQ(t->tint(), Transition::DEFAULT_TINT);
}

TEST_F(TransitionTest, IrisClosesOverSevenTenthsWithASineEaseIn) {
    tree->set_pause(true);  // the service runs while the game is paused
    eng::TaskRef run = t->into_bubble(eng::Color(1, 1, 1));
    EXPECT_TRUE(t->active);
    EXPECT_TRUE(t->iris_shown());
    EXPECT_FALSE(t->loading_shown());
    EXPECT_FLOAT_EQ(t->iris_radius(), 1.4f);
    // Pure white closes in a grey of 45 % brightness.
    EXPECT_EQ(t->tint(), eng::Color(0.45f, 0.45f, 0.45f, 1.0f));
    EXPECT_EQ(*std::get_if<eng::Color>(t->_iris_mat->get_shader_parameter("tint")), t->tint());

    for (int k : {10, 21, 35}) {
        while (tree->get_frame() < uint64_t(k)) frame();
        SCOPED_TRACE(k);
        const double x = k * DT / 0.7;
        EXPECT_NEAR(t->iris_radius(), 1.4 * std::cos(x * HALF_PI), 1e-3);
        EXPECT_NEAR(t->_iris_mat->get_float("t"), clock, 1e-4);  // the wobble's clock
        EXPECT_FALSE(run.is_done());
    }
    int n = 35 + frames_until_done(run);
    EXPECT_NEAR(n, 42, 1);
    EXPECT_FLOAT_EQ(t->iris_radius(), 0.0f);
    // Shut and covering, still active until done.
    frames(30);
    EXPECT_TRUE(t->active);
    EXPECT_TRUE(t->layer_shown());
    EXPECT_FLOAT_EQ(t->iris_radius(), 0.0f);
}

// A world change: close in gold, rebuild with no percentage, open right after.
eng::Task world_change(Transition* t, std::vector<std::string>& log, eng::SceneTree& tree) {
    co_await t->into_bubble(UIStyle::rgb(0xffcf3a));
    log.push_back("closed " + std::to_string(tree.get_frame()));
    t->step(0.5, "Building");  // ignored: only the iris shows
    co_await t->done();
    log.push_back("open " + std::to_string(tree.get_frame()));
}

TEST_F(TransitionTest, WorldChangeRebuildsBehindTheIrisOnly) {
    std::vector<std::string> log;
    auto* world = tree->get_root()->add<eng::Node>();
    eng::start(world, world_change(t, log, *tree));
    int guard = 0;
    while (log.size() < 2 && guard++ < 300) frame();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(drawn.empty());
    EXPECT_DOUBLE_EQ(t->_p, 0.0);
    EXPECT_EQ(percent(), "0%");
    const int closed = std::stoi(log[0].substr(7)), opened = std::stoi(log[1].substr(5));
    EXPECT_NEAR(closed, 42, 1);
    EXPECT_NEAR(opened - closed, 48, 1);
    EXPECT_FALSE(t->active);
    EXPECT_FALSE(t->layer_shown());
    const eng::Color gold = UIStyle::rgb(0xffcf3a);
    EXPECT_EQ(t->tint(), eng::Color(gold.r * 0.45f, gold.g * 0.45f, gold.b * 0.45f, 1.0f));
}

TEST_F(TransitionTest, IrisOpensWithASineEaseOut) {
    eng::TaskRef close = t->into_bubble(eng::Color(0.5f, 0.5f, 1.0f));
    frames_until_done(close);
    eng::TaskRef open = t->done();
    EXPECT_FLOAT_EQ(t->iris_radius(), 0.0f);
    frames(18);  // 0.3 s of 0.8
    EXPECT_NEAR(t->iris_radius(), 1.4 * std::sin(0.3 / 0.8 * HALF_PI), 1e-3);
    frames(18);
    EXPECT_NEAR(t->iris_radius(), 1.4 * std::sin(0.6 / 0.8 * HALF_PI), 1e-3);
    EXPECT_TRUE(t->iris_shown());
    frames_until_done(open);
    EXPECT_FALSE(t->layer_shown());
}

TEST_F(TransitionTest, TravelKeepsTheTintForTheLoadingScreensIris) {
    eng::TaskRef close = t->into_bubble(UIStyle::rgb(0xb8c0ff));
    frames_until_done(close);
    const eng::Color tint = t->tint();
    t->loading("Zoz Odu Ziduz", "Back home");
    EXPECT_FALSE(t->iris_shown());
    // The scene reloads; the service is outside it.
    tree->set_current_scene(new eng::Node("World"));
    t->step(0.12, "Reading the map");
    eng::TaskRef run = t->done();
    frames(44);
    EXPECT_TRUE(t->iris_shown());
    EXPECT_EQ(t->tint(), tint);
    frames_until_done(run);
    EXPECT_FALSE(t->active);
}

TEST_F(TransitionTest, StepsAndDoneOutsideTheirStatesChangeNothing) {
    t->step(0.5, "Reading the map");
    EXPECT_DOUBLE_EQ(t->_p, 0.0);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(t->_step->text, "");
    eng::TaskRef idle = t->done();
    EXPECT_TRUE(idle.is_done());
    EXPECT_FALSE(t->layer_shown());

    // Out-of-range steps are clamped.
    t->loading("World 1: Westside");
    t->step(-3.0);
    EXPECT_EQ(percent(), "0%");
    t->step(7.0);
    EXPECT_EQ(percent(), "100%");
    EXPECT_EQ(t->_step->text, "");  // an empty step text keeps the line
    // A new loading starts from zero again.
    t->loading("Again");
    EXPECT_EQ(percent(), "0%");
    EXPECT_DOUBLE_EQ(t->_shown_p, 0.0);
}

TEST_F(TransitionTest, PercentRoundsToTheNearestWhole) {
    t->loading("x");
    for (auto [p, want] : {std::pair{0.004, "0%"}, {0.005, "1%"}, {0.555, "56%"}, {0.88, "88%"}, {0.999, "100%"}}) {
        t->loading("x");
        t->step(p);
        EXPECT_EQ(percent(), want) << p;
    }
}

TEST_F(TransitionTest, ANewOperationTakesOverFromOneStillRunning) {
    // done while opening, then a new close: the old open must not hide the new close.
    eng::TaskRef close = t->into_bubble(eng::Color(1, 0, 0));
    frames_until_done(close);
    eng::TaskRef open = t->done();
    frames(10);
    eng::TaskRef again = t->into_bubble(eng::Color(0, 0, 1));
    EXPECT_TRUE(open.is_done());  // its waiters are let go
    frames(80);
    EXPECT_TRUE(again.is_done());
    EXPECT_TRUE(t->active);
    EXPECT_TRUE(t->layer_shown());
    EXPECT_FLOAT_EQ(t->iris_radius(), 0.0f);

    // A second done while the first runs joins it.
    eng::TaskRef first = t->done();
    frames(5);
    eng::TaskRef second = t->done();
    frames(50);
    EXPECT_TRUE(first.is_done());
    EXPECT_TRUE(second.is_done());
    EXPECT_FALSE(t->active);
}

}  // namespace
