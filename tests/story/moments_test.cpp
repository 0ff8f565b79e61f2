// The big moments in simulated frames on a hand-filled world controller: banner timing, the
// song card's lines and slide, the Master Tape sequence (lock, duck, busy, length) and the
// world-open camera flight.
#include "story/moments.h"

#include "engine/audio/audio_stream_player.h"
#include "engine/io/paths.h"
#include "engine/render/camera_3d.h"
#include "engine/render/render_scene.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::Vec2;
using eng::Vec3;

namespace {

// One simulated frame at 60 per second. Times in the tests below are frame counts times this, so
// 102 frames stand for 1.7 s whatever the real clock does.
constexpr double DT = 1.0 / 60.0;

// The raw pointers are borrowed: the nodes hang in the tree and go when it does, so the fixture
// deletes none of them. A test that swaps the current scene must not touch them afterwards.
struct MomentsTest : ::testing::Test {
    std::unique_ptr<eng::SceneTree> tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    QZ5Camera* rig = nullptr;
    Moments* moments = nullptr;
    fs::path data;

    void SetUp() override {
        // mkdtemp writes the unique ending into this very string, so it has to be a writable
        // std::string, and data can take the path only after the call. A folder of its own for
        // each test keeps one test's songs.json from reaching another.
        std::string tmpl = (fs::temp_directory_path() / "qz5moments-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        data = tmpl;
        // songs() writes into this folder with an ofstream, which does not create missing
        // directories.
        fs::create_directories(data / "design");
        eng::set_data_dir(data);

        tree = std::make_unique<eng::SceneTree>();
        main = new IdleMain();
        tree->set_current_scene(main, "world");
        main->map_id = "hub";
        main->_make_hud();
        hero = new QZ5Player();
        main->add_child(hero);
        main->player = hero;
        hero->set_global_position({2.0f, 0.0f, 3.0f});
        rig = new QZ5Camera();
        main->add_child(rig);
        rig->setup(hero);
        main->cam = rig;
        moments = new Moments();
        // main is set before the node joins the tree, so that code which runs on entering the tree
        // already finds it.
        moments->main = main;
        main->add_child(moments);
    }
    void TearDown() override {
        // The tree goes first, while the data directory still exists and is still set; only then
        // is the path reset and the folder deleted. The error_code form of remove_all reports a
        // failed removal there instead of throwing out of TearDown.
        tree.reset();
        eng::set_data_dir({});
        std::error_code ec;
        fs::remove_all(data, ec);
    }
    // Runs the process step and the end of the frame but no physics tick, so what these tests wait
    // for has to advance in process time.
    void frame() {
        tree->process_frame(DT);
        tree->end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until the routine ends; the count, or limit + 1 when it never did.
    int frames_until_done(const eng::TaskRef& r, int limit = 1200) {
        // The test comes before the frame, so a routine that is already done gives 0 and runs
        // nothing. One that never ends gives 1201 with the default limit, about 20 s, which is too
        // large for the checks made on the result.
        for (int n = 0; n <= limit; ++n) {
            if (r.is_done()) return n;
            frame();
        }
        return limit + 1;
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and the next call can read it. Each call replaces the former content.
    void songs(const std::string& json) { std::ofstream(data / "design" / "songs.json") << json; }
    std::vector<eng::Label*> banners() const {
        std::vector<eng::Label*> out;
        // Takes only labels that are direct children of the layer and not already waiting for
        // deletion. Labels nested inside a song card are therefore not counted as banners.
        for (eng::Node* n : moments->_layer->get_children())
            if (auto* l = dynamic_cast<eng::Label*>(n); l && !l->is_queued_for_deletion()) out.push_back(l);
        return out;
    }
    // Compares only the start of the name, so siblings whose shared name was given a different
    // ending still count. Nodes queued for deletion are left out, though they are still children
    // until the frame ends.
    int count_named(const std::string& prefix) const {
        int n = 0;
        for (eng::Node* c : main->get_children())
            if (c->get_name().rfind(prefix, 0) == 0 && !c->is_queued_for_deletion()) ++n;
        return n;
    }
    eng::Camera3D* current_camera() const {
        auto* s = tree->get_world_3d()->find_ext<eng::RenderScene>();
        return s ? s->get_current_camera(nullptr) : nullptr;
    }
};

// ------------------------------------------------------------------ banner

TEST_F(MomentsTest, MakesItsOwnLayerAt30) {
    ASSERT_NE(moments->_layer, nullptr);
    EXPECT_EQ(moments->_layer->layer, 30);
    EXPECT_EQ(moments->_layer->get_parent(), moments);
    EXPECT_FALSE(moments->busy);
}

TEST_F(MomentsTest, BannerLooksAndBox) {
    eng::Label* l = moments->banner("MUTED", UIStyle::rgb(0xff4d6d), 1.2, 120);
    ASSERT_EQ(banners().size(), 1u);
    EXPECT_EQ(l->text, "MUTED");
    EXPECT_EQ(l->_size_ovr["font_size"], 120);
    EXPECT_EQ(l->_const_ovr["outline_size"], 28);  // int(120 x 0.24)
    EXPECT_EQ(l->_color_ovr["font_color"], UIStyle::rgb(0xff4d6d));
    EXPECT_EQ(l->_color_ovr["font_outline_color"], UIStyle::OUTLINE);
    EXPECT_EQ(l->horizontal_alignment, eng::HAlign::CENTER);
    // 1800 px wide about the centre, top 260 px above it, size x 1.3 tall.
    frame();
    const eng::Rect2 r = l->get_rect();
    const Vec2 centre = l->get_viewport_rect().size * 0.5f;
    EXPECT_FLOAT_EQ(r.position.x, centre.x - 900.0f);
    EXPECT_FLOAT_EQ(r.size.x, 1800.0f);
    EXPECT_FLOAT_EQ(r.position.y, centre.y - 260.0f);
    EXPECT_FLOAT_EQ(r.size.y, 156.0f);
    // The pivot is (900, 78), the middle of the 1800 x 156 box, so the label scales about its
    // centre and not its top left corner.
    EXPECT_EQ(l->pivot_offset, r.size * 0.5f);

    // Defaults: gold, size 110.
    eng::Label* d = moments->banner("ZOZ");
    EXPECT_EQ(d->_size_ovr["font_size"], 110);
    EXPECT_EQ(d->_color_ovr["font_color"], UIStyle::GOLD);
}

TEST_F(MomentsTest, BannerGrowsInHoldsAndFadesOut) {
    eng::Label* l = moments->banner("ROUND 1 WON", UIStyle::GOLD, 1.2, 120);
    // The label frees itself at the end, so the plain pointer must not be used past that point;
    // the weak reference turns false instead.
    eng::WeakRef<eng::Label> w(l);
    EXPECT_EQ(l->modulate.a, 0.0f);  // nothing shows before it has been measured

    frames(6);  // 0.1 s in: fading in, still shrinking toward 1
    EXPECT_GT(l->modulate.a, 0.4f);
    EXPECT_LT(l->modulate.a, 0.9f);
    EXPECT_GT(l->scale.x, 1.0f);
    EXPECT_LT(l->scale.x, 2.4f);

    frames(24);  // 0.5 s: in place for the hold
    EXPECT_FLOAT_EQ(l->modulate.a, 1.0f);
    EXPECT_FLOAT_EQ(l->scale.x, 1.0f);
    frames(60);  // 1.5 s: still holding
    EXPECT_FLOAT_EQ(l->modulate.a, 1.0f);

    frames(12);  // 1.7 s: fading out while growing toward 1.15
    EXPECT_GT(l->modulate.a, 0.2f);
    EXPECT_LT(l->modulate.a, 0.9f);
    EXPECT_GT(l->scale.x, 1.0f);
    EXPECT_LT(l->scale.x, 1.15f);

    // 0.7 s plus the hold in all, then it is gone.
    int n = 102;
    // n carries on from 102, the 6 + 24 + 60 + 12 frames already run. A life of 1.9 s is 114
    // frames. The cap of 200 stops the loop for a label that is never freed, and 3.33 s then fails
    // the check below.
    while (w && n < 200) {
        frame();
        ++n;
    }
    EXPECT_NEAR(n * DT, 1.9, 3 * DT);
}

TEST_F(MomentsTest, BannersOverlapWithoutCancelling) {
    eng::WeakRef<eng::Label> first(moments->banner("ONE", UIStyle::GOLD, 1.0));
    frames(10);
    eng::WeakRef<eng::Label> second(moments->banner("TWO", UIStyle::GOLD, 1.0));
    frames(30);
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(first->modulate.a, 1.0f);
    EXPECT_FLOAT_EQ(second->modulate.a, 1.0f);
    // With a hold of 1.0 s a banner lives 1.7 s, or 102 frames. After these 70 the first is 110
    // frames old and gone, while the second is 100 old and has about two frames left, so changing
    // any count here can break the test.
    frames(70);  // 1.7 s after the first: it has gone, the second is fading
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    frames(20);
    EXPECT_FALSE(second);
}

// ------------------------------------------------------------------ song card

std::string label_text(eng::Node* card, const char* name) {
    auto* l = dynamic_cast<eng::Label*>(card->find_child(name, true));
    return l ? l->text : std::string("<none>");
}

TEST_F(MomentsTest, SongCardLines) {
    // The keys are matched against the music path without its folder and extension. The entries
    // cover the fallbacks: no artist gives "Q.Z.5", no title gives the key itself, and "prod" is
    // joined to the artist's line.
    songs(R"({
        "brimlow": {"title": "Brimlow", "artist": "Q.Z.5", "from": "The basement tapes"},
        "vanto": {"title": "VANTO", "artist": "Kay", "prod": "Dee"},
        "bare": {"title": "Bare"},
        "untitled": {"artist": "Someone"},
        "empty": {},
        "odd": "not an object"
    })");
    struct Case {
        const char* music;
        const char* place;
        const char* top;
        const char* title;
        const char* by;
        const char* from;
    } cases[] = {
        {"assets/music/brimlow.ogg", "Zoz Odu Ziduz", "\xE2\x99\xAA  NOW PLAYING  \xC2\xB7  ZOZ ODU ZIDUZ", "Brimlow",
         "Q.Z.5", "The basement tapes"},
        {"assets/music/vanto.mp3", "", "\xE2\x99\xAA  NOW PLAYING", "VANTO", "Kay   \xC2\xB7   prod. Dee", "<none>"},
        {"bare.ogg", "", "\xE2\x99\xAA  NOW PLAYING", "Bare", "Q.Z.5", "<none>"},
        {"x/untitled.ogg", "w1", "\xE2\x99\xAA  NOW PLAYING  \xC2\xB7  W1", "untitled", "Someone", "<none>"},
    };
    for (const Case& c : cases) {
        eng::PanelContainer* card = moments->song_card(c.music, c.place);
        ASSERT_NE(card, nullptr) << c.music;
        EXPECT_EQ(label_text(card, "Top"), c.top) << c.music;
        EXPECT_EQ(label_text(card, "Title"), c.title) << c.music;
        EXPECT_EQ(label_text(card, "By"), c.by) << c.music;
        EXPECT_EQ(label_text(card, "From"), c.from) << c.music;
        // Deletion is deferred to the end of a frame, so one frame runs before the next case makes
        // its card.
        card->queue_free();
        frame();
    }
    // No card comes for a song that is not listed, an entry with no fields, an entry that is not
    // an object, or an empty path.
    for (const char* none : {"assets/music/unlisted.ogg", "empty.ogg", "odd.ogg", ""})
        EXPECT_EQ(moments->song_card(none, "Hub"), nullptr) << none;
}

TEST_F(MomentsTest, SongCardNeedsAReadableList) {
    EXPECT_EQ(moments->song_card("brimlow.ogg"), nullptr);  // no file
    songs("[1, 2]");
    EXPECT_EQ(moments->song_card("brimlow.ogg"), nullptr);  // not an object
    // Malformed JSON has to end as "no card" too, not as an exception that reaches the caller.
    songs("{ broken");
    EXPECT_EQ(moments->song_card("brimlow.ogg"), nullptr);
    // Read afresh at every call: a file that appears later counts.
    songs(R"({"brimlow": {"title": "Brimlow"}})");
    EXPECT_NE(moments->song_card("brimlow.ogg"), nullptr);
    EXPECT_EQ(banners().size(), 0u);
}

TEST_F(MomentsTest, SongCardLookAndSlide) {
    songs(R"({"brimlow": {"title": "Brimlow"}})");
    eng::PanelContainer* card = moments->song_card("assets/music/brimlow.ogg", "Hub");
    ASSERT_NE(card, nullptr);
    eng::WeakRef<eng::PanelContainer> w(card);
    // The cast gives null for a missing override or another kind of style box, so the ASSERT must
    // come before the fields are read.
    auto style = std::dynamic_pointer_cast<eng::StyleBoxFlat>(card->_style_ovr["panel"]);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->bg_color, UIStyle::rgb(0x120d21, 0.86f));
    EXPECT_EQ(style->border_width[eng::SIDE_RIGHT], 8);
    // One sum covers three sides: widths are not negative, so it is 0 only if each of them is. The
    // card rests against the right edge of the screen, with its rounded corners on the left.
    EXPECT_EQ(style->border_width[eng::SIDE_LEFT] + style->border_width[eng::SIDE_TOP] +
                  style->border_width[eng::SIDE_BOTTOM],
              0);
    EXPECT_EQ(style->corner_radius[eng::CORNER_TOP_LEFT], 14);
    EXPECT_EQ(style->corner_radius[eng::CORNER_BOTTOM_LEFT], 14);
    EXPECT_EQ(style->corner_radius[eng::CORNER_TOP_RIGHT] + style->corner_radius[eng::CORNER_BOTTOM_RIGHT], 0);
    EXPECT_EQ(card->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);

    // The card has no useful size until a frame has laid it out, and the slide's end point, vw -
    // w_card, depends on that width.
    frame();
    const float vw = card->get_viewport_rect().size.x;
    const float w_card = card->get_size().x;
    EXPECT_GT(w_card, 0.0f);
    // Coming in from off screen right.
    const float x1 = card->get_position().x;
    EXPECT_GT(x1, vw - w_card);
    EXPECT_LT(x1, vw + 20.0f);
    EXPECT_FLOAT_EQ(card->get_position().y, 120.0f);
    frame();
    EXPECT_LT(card->get_position().x, x1);
    frames(39);  // 0.68 s: in place
    EXPECT_NEAR(card->get_position().x, vw - w_card, 0.5f);
    frames(240);  // 4.7 s: still there
    EXPECT_NEAR(card->get_position().x, vw - w_card, 0.5f);
    int n = 282;
    // A life of 5.35 s is 321 frames, and the check allows 4 either way. A card that is never
    // freed stops the loop at 600, which is 10 s and fails.
    while (w && n < 600) {
        frame();
        ++n;
    }
    EXPECT_NEAR(n * DT, 5.35, 4 * DT);
}

// ------------------------------------------------------------------ Master Tape

TEST_F(MomentsTest, TapeGetLocksDucksAndRestores) {
    auto* music = new eng::AudioStreamPlayer();
    main->add_child(music);
    music->set_volume_db(-3.0f);
    main->music = music;

    // start() runs the routine up to its first wait, so the lock, the sparkles, the banner and the
    // message can be checked before any frame has passed.
    eng::TaskRef r = eng::start(moments, moments->tape_get({5.0f, 1.0f, -4.0f}, "Rooftop Run"));
    EXPECT_TRUE(moments->busy);
    EXPECT_TRUE(hero->input_locked);
    EXPECT_EQ(count_named("TapeMoment"), 1);
    EXPECT_EQ(count_named("Sparkle"), 18);
    ASSERT_EQ(banners().size(), 1u);
    EXPECT_EQ(banners()[0]->text, "MASTER TAPE!");
    EXPECT_EQ(banners()[0]->_size_ovr["font_size"], 120);
    EXPECT_EQ(main->_msg_text, "Rooftop Run");
    EXPECT_DOUBLE_EQ(main->_msg_time, 3.0);

    frames(20);  // 0.33 s: ducked by 14 dB
    // The duck is relative to the volume the player had: -3 dB less 14 dB is -17 dB. At the end
    // the music must return to -3 dB, not to 0.
    EXPECT_NEAR(music->get_volume_db(), -17.0f, 1e-4f);
    frames(30);  // 0.83 s: the cassette hangs 2.9 m above the hero
    auto* holder = dynamic_cast<eng::Node3D*>(main->find_child("TapeMoment", false));
    ASSERT_NE(holder, nullptr);
    const Vec3 above = hero->get_global_position() + Vec3(0.0f, 2.9f, 0.0f);
    EXPECT_NEAR(glm::distance(holder->get_global_position(), above), 0.0f, 0.1f);  // give or take its bob
    EXPECT_TRUE(hero->input_locked);

    // 50 is the 20 + 30 frames already run. The tolerance of 0.1 s is 6 frames, so the whole
    // sequence must take 144 to 156.
    const int n = 50 + frames_until_done(r);
    EXPECT_NEAR(n * DT, 2.5, 0.1);  // about 2.5 s in all
    EXPECT_FALSE(moments->busy);
    EXPECT_FALSE(hero->input_locked);
    frame();
    EXPECT_EQ(count_named("TapeMoment"), 0);
    // The music's return goes on after the routine has ended and busy is false. 0.8 s is 48
    // frames, so 60 leave some slack.
    frames(60);  // the music has come back over 0.8 s
    EXPECT_NEAR(music->get_volume_db(), -3.0f, 1e-4f);
}

TEST_F(MomentsTest, TapeGetWhileBusyReturnsAtOnce) {
    eng::TaskRef first = eng::start(moments, moments->tape_get({0, 0, 0}, "One"));
    frames(10);
    // The busy check has to come before anything is changed: the second call adds no cassette and
    // leaves the message at "One". Its return must not clear the lock or busy, which belong to the
    // first sequence.
    eng::TaskRef second = eng::start(moments, moments->tape_get({0, 0, 0}, "Two"));
    EXPECT_TRUE(second.is_done());
    EXPECT_EQ(count_named("TapeMoment"), 1);
    EXPECT_EQ(main->_msg_text, "One");
    frames_until_done(first);
    EXPECT_FALSE(moments->busy);
    EXPECT_FALSE(hero->input_locked);
}

TEST_F(MomentsTest, TapeGetWithoutMusicOrHero) {
    // The hero node stays in the scene, but the sequence reaches it through main, so a null here
    // stands for having no hero. The routine must still finish and clear busy.
    main->player = nullptr;
    main->music = nullptr;
    eng::TaskRef r = eng::start(moments, moments->tape_get({1, 2, 3}, "Alone"));
    EXPECT_TRUE(moments->busy);
    EXPECT_LT(frames_until_done(r), 200);
    EXPECT_FALSE(moments->busy);
}

// ------------------------------------------------------------------ world open

TEST_F(MomentsTest, WorldOpenViewPoint) {
    const Vec3 b(18.0f, 21.6f, 0.0f);
    // Worked through: the way to (0, 11, 0) is (-18, -10.6, 0), about 20.89 m long. Nine metres
    // along it lead to about (10.24, 17.03, 0), and the 3 m lift gives (10.24, 20.03, 0).
    const Vec3 v = Moments::view_point(b);
    const Vec3 flat = v - Vec3(0.0f, 3.0f, 0.0f);  // before the 3 m lift
    EXPECT_NEAR(glm::distance(flat, b), 9.0f, 1e-4f);
    // On the line from the bubble toward (0, 11, 0).
    const Vec3 dir = glm::normalize(Vec3(0.0f, 11.0f, 0.0f) - b);
    EXPECT_NEAR(glm::length(glm::cross(flat - b, dir)), 0.0f, 1e-4f);
    // The zero cross product also holds for a point on the far side of the bubble. The positive
    // dot product rules that out.
    EXPECT_GT(glm::dot(flat - b, dir), 0.0f);
}

TEST_F(MomentsTest, WorldOpenFliesThereAndBack) {
    auto* bubble = new eng::Node3D("Bubble");
    main->add_child(bubble);
    bubble->set_global_position({18.0f, 21.6f, 0.0f});
    eng::Camera3D* hero_cam = rig->cam;
    ASSERT_NE(hero_cam, nullptr);
    // The hero's camera must be the current one before the flight starts, since the end of the
    // test expects the view to return to it.
    hero_cam->make_current();

    eng::TaskRef r = eng::start(moments, moments->world_open(bubble, "VANTO\n3 Master Tapes opened it."));
    EXPECT_TRUE(moments->busy);
    EXPECT_TRUE(hero->input_locked);
    eng::Camera3D* fly = current_camera();
    ASSERT_NE(fly, nullptr);
    EXPECT_NE(fly, hero_cam);
    EXPECT_FLOAT_EQ(fly->far, 4000.0f);

    frames(68);  // 1.13 s: at the view point, looking at the bubble
    const Vec3 b = bubble->get_global_position();
    const eng::Transform3D t = fly->get_global_transform();
    EXPECT_NEAR(glm::distance(t.origin, Moments::view_point(b)), 0.0f, 0.01f);
    // A camera looks along its negative Z axis, so the forward direction is the third basis
    // column, negated. A dot product of 1 with the direction to the bubble means that it is aimed
    // straight at it.
    const Vec3 forward = -glm::normalize(t.basis[2]);
    EXPECT_NEAR(glm::dot(forward, glm::normalize(b - t.origin)), 1.0f, 1e-3f);
    ASSERT_EQ(banners().size(), 1u);
    EXPECT_EQ(banners()[0]->text, "NEW WORLD OPEN");
    EXPECT_EQ(banners()[0]->_size_ovr["font_size"], 96);
    EXPECT_EQ(banners()[0]->_color_ovr["font_color"], UIStyle::rgb(0x8ff0f0));
    EXPECT_EQ(main->_msg_text, "VANTO\n3 Master Tapes opened it.");
    EXPECT_DOUBLE_EQ(main->_msg_time, 3.5);
    EXPECT_EQ(count_named("Sparkle"), 30);

    // It swells to 1.7 times (a back curve may overshoot a little) and is back after 0.95 s.
    float peak = 0.0f;
    // 57 frames are 0.95 s. The scale is sampled each frame because it is back at 1 by the end,
    // where a single reading would miss the swell.
    for (int i = 0; i < 57; ++i) {
        frame();
        peak = std::max(peak, bubble->get_scale().x);
    }
    EXPECT_GE(peak, 1.69f);
    EXPECT_LT(peak, 1.9f);
    EXPECT_NEAR(bubble->get_scale().x, 1.0f, 1e-4f);

    // A tape won meanwhile gets no sequence and does not unlock the hero early.
    eng::TaskRef tape = eng::start(moments, moments->tape_get({0, 0, 0}, "Late"));
    EXPECT_TRUE(tape.is_done());
    // The refused tape_get() returned while world_open() still holds the lock, so the lock has to
    // survive it.
    EXPECT_TRUE(hero->input_locked);

    // 125 is the 68 + 57 frames already run. 4.6 s in all is 276 frames, give or take 6.
    const int n = 125 + frames_until_done(r);
    EXPECT_NEAR(n * DT, 4.6, 0.1);
    EXPECT_EQ(current_camera(), hero_cam);
    EXPECT_FALSE(moments->busy);
    EXPECT_FALSE(hero->input_locked);
    EXPECT_FLOAT_EQ(bubble->get_scale().x, 1.0f);
    // The flight camera is removed at the end of a frame, so it may still be found until one more
    // has run.
    frame();
    EXPECT_EQ(main->find_child("MomentCamera", false), nullptr);
}

TEST_F(MomentsTest, WorldOpenSurvivesAFreedBubble) {
    auto* bubble = new eng::Node3D("Bubble");
    main->add_child(bubble);
    rig->cam->make_current();
    eng::TaskRef r = eng::start(moments, moments->world_open(bubble, "W"));
    frames(5);
    // Five frames in, the camera is still on its way. The routine outlives the bubble, so it must
    // check that the node still exists after each wait, then still finish, clear busy and give the
    // view back.
    bubble->queue_free();
    EXPECT_LT(frames_until_done(r), 400);
    EXPECT_FALSE(moments->busy);
    EXPECT_EQ(current_camera(), rig->cam);
}

TEST_F(MomentsTest, ReloadInTheMiddleOfAMomentIsSafe) {
    auto* bubble = new eng::Node3D("Bubble");
    main->add_child(bubble);
    rig->cam->make_current();
    eng::TaskRef open = eng::start(moments, moments->world_open(bubble, "W"));
    eng::TaskRef song = eng::start(main, moments->tape_get({0, 0, 0}, "T"));  // ignored: busy
    moments->banner("BYE");
    frames(30);
    // main, hero, rig and moments go with the old scene, in the middle of the flight and with a
    // banner still up. After this line the test reads only the task references, which stay valid
    // without their nodes.
    tree->set_current_scene(new eng::Node3D("Next"), "next");
    // 300 frames are 5 s, longer than the whole 4.6 s flight, so a step left over from the old
    // scene would have had time to run against freed nodes.
    frames(300);
    EXPECT_TRUE(open.is_done());
    EXPECT_TRUE(song.is_done());
}

}  // namespace
