// The player nodes in a scene tree: pausing with the tree, finishing, leaving the tree, and
// the positional player's distance gain and pan from the listener.
#include "engine/audio/audio_db.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/engine/audio/audio_test_util.h"

#include <gtest/gtest.h>

using namespace eng;
using audio_test::rms;
using audio_test::sine;

namespace {

struct Rig {
    AudioServer audio;
    SceneTree tree;
    void frames(int n) {
        for (int i = 0; i < n; ++i) audio.advance(1.0 / 60.0);
    }
};

}  // namespace

TEST(AudioStreamPlayer, MusicHoldsWhileTheTreeIsPausedUnlessAlways) {
    Rig r;
    auto song = sine(100, 0.5f, 10.0);
    song->set_loop(true);
    auto* music = r.tree.get_root()->add<AudioStreamPlayer>("Music");
    auto* menu = r.tree.get_root()->add<AudioStreamPlayer>("Menu");
    menu->set_process_mode(Node::PROCESS_MODE_ALWAYS);
    for (auto* p : {music, menu}) {
        p->set_stream(song);
        p->set_bus("Music");
        p->play(1.0);
        EXPECT_TRUE(p->is_playing());
    }
    r.frames(60);
    EXPECT_NEAR(music->get_playback_position(), 2.0, 1e-3);
    r.tree.set_pause(true);
    r.frames(30);
    EXPECT_NEAR(music->get_playback_position(), 2.0, 1e-3);
    EXPECT_TRUE(music->is_playing());  // held, not stopped
    EXPECT_NEAR(menu->get_playback_position(), 2.5, 1e-3);
    r.tree.set_pause(false);
    r.frames(30);
    EXPECT_NEAR(music->get_playback_position(), 2.5, 1e-3);
    // stream_paused holds it too; play() starts over and clears it.
    music->set_stream_paused(true);
    r.frames(30);
    EXPECT_NEAR(music->get_playback_position(), 2.5, 1e-3);
    music->seek(7.25);
    EXPECT_NEAR(music->get_playback_position(), 7.25, 1e-3);
    music->play();
    EXPECT_FALSE(music->get_stream_paused());
    r.frames(6);
    EXPECT_NEAR(music->get_playback_position(), 0.1, 1e-3);
}

TEST(AudioStreamPlayer, FinishedComesOnceAfterTheEnd) {
    Rig r;
    auto* p = r.tree.get_root()->add<AudioStreamPlayer>();
    int finished = 0;
    p->finished.connect([&] { ++finished; });
    p->set_stream(sine(440, 0.5f, 0.5));
    p->play();
    r.frames(30);
    EXPECT_EQ(finished, 0);  // the end was mixed in this frame; the next sync reports it
    r.frames(1);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(p->is_playing());
    EXPECT_EQ(p->get_playback_position(), 0.0);
    r.frames(10);
    EXPECT_EQ(finished, 1);
    // A handler may play again straight away.
    p->finished.connect([&] {
        if (finished < 3) p->play();
    });
    p->play();
    r.frames(100);
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(r.audio.get_voice_count(), 0);
    // stop() is silent: no finished.
    p->play();
    p->stop();
    r.frames(40);
    EXPECT_EQ(finished, 3);
}

TEST(AudioStreamPlayer, LeavingTheTreeOrBeingFreedEndsTheSound) {
    Rig r;
    auto tone = sine(440, 0.5f, 5.0);
    auto* a = r.tree.get_root()->add<AudioStreamPlayer>();
    auto* b = r.tree.get_root()->add<AudioStreamPlayer>();
    a->set_stream(tone);
    b->set_stream(tone);
    a->play();
    b->play();
    EXPECT_EQ(r.audio.get_voice_count(), 2);
    r.tree.get_root()->remove_child(a);
    EXPECT_FALSE(a->is_playing());
    Node::free_now(b);
    EXPECT_EQ(r.audio.get_voice_count(), 0);
    r.frames(2);  // no sync reaches the freed player
    delete a;
    // A changed stream stops the old sound too.
    auto* c = r.tree.get_root()->add<AudioStreamPlayer>();
    c->set_stream(tone);
    c->play();
    c->set_stream(sine(220, 0.5f, 1.0));
    EXPECT_FALSE(c->is_playing());
}

TEST(AudioStreamPlayer, VolumeAndBusReachTheMix) {
    Rig r;
    auto* p = r.tree.get_root()->add<AudioStreamPlayer>();
    p->set_stream(sine(440, 0.5f, 5.0));
    p->set_bus("SFX");
    p->set_volume_db(-6.0206f);
    p->play();
    std::vector<float> out(8820 * 2);
    r.audio.mix(out.data(), 8820);
    EXPECT_NEAR(rms(out, 0), 0.25 / std::sqrt(2.0), 0.005);
    r.audio.set_bus_mute(r.audio.get_bus_index("SFX"), true);
    r.audio.mix(out.data(), 8820);
    r.audio.mix(out.data(), 8820);
    EXPECT_EQ(rms(out, 0), 0.0);
    p->set_bus("Nowhere");  // unknown: plays on Master
    r.audio.mix(out.data(), 8820);
    r.audio.mix(out.data(), 8820);
    EXPECT_NEAR(rms(out, 0), 0.25 / std::sqrt(2.0), 0.005);
}

TEST(AudioStreamPlayer, WithoutAServerNothingPlays) {
    SceneTree tree;
    auto* p = tree.get_root()->add<AudioStreamPlayer>();
    p->set_stream(sine(440, 0.5f, 1.0));
    p->play();
    EXPECT_FALSE(p->is_playing());
    EXPECT_EQ(p->get_playback_position(), 0.0);
    // A voice of a server that is gone is dropped quietly.
    {
        AudioServer gone;
        p->play();
        EXPECT_TRUE(p->is_playing());
    }
    AudioServer next;
    EXPECT_FALSE(p->is_playing());
    next.advance(0.1);
}

TEST(AudioStreamPlayer3D, FallsOffWithDistanceAndGoesSilentBeyondMax) {
    Rig r;
    auto* p = r.tree.get_root()->add<AudioStreamPlayer3D>();
    p->unit_size = 8.0f;
    p->max_distance = 60.0f;
    struct Case {
        float dist, gain;
    } cases[] = {{8, 1.0f}, {16, 0.5f}, {60, 8.0f / 60.0f}, {60.5f, 0.0f}, {2, db_to_linear(3.0f)}, {0, db_to_linear(3.0f)}};
    for (auto c : cases) {
        p->set_position({0, 0, -c.dist});  // straight ahead of the listener
        Vec2 g = p->compute_gains();
        EXPECT_NEAR(g.x, c.gain, 1e-4) << c.dist;
        EXPECT_NEAR(g.y, c.gain, 1e-4) << c.dist;
    }
    p->set_position({0, 0, -60});
    EXPECT_NEAR(linear_to_db(p->compute_gains().x), -17.5f, 0.05f);
    p->set_volume_db(-6.0f);
    EXPECT_NEAR(linear_to_db(p->compute_gains().x), -23.5f, 0.05f);
    // The listener moves with the camera: 8 m from it again.
    r.audio.set_listener_transform(Transform3D(Mat3(1.0f), {0, 0, -52}));
    EXPECT_NEAR(linear_to_db(p->compute_gains().x), -6.0f, 0.05f);
}

TEST(AudioStreamPlayer3D, PansTowardItsSideOfTheListener) {
    Rig r;
    auto* p = r.tree.get_root()->add<AudioStreamPlayer3D>();
    p->unit_size = 8.0f;
    p->set_position({8, 0, 0});  // to the camera's right (it looks along -z)
    Vec2 g = p->compute_gains();
    EXPECT_NEAR(g.y, 1.0f, 1e-5);
    EXPECT_NEAR(g.x, 1.0f - p->panning_strength, 1e-5);
    // The camera turned round: the same point is now on its left.
    Transform3D back(basis_from_axis_angle({0, 1, 0}, float(M_PI)), Vec3(0.0f));
    r.audio.set_listener_transform(back);
    g = p->compute_gains();
    EXPECT_NEAR(g.x, 1.0f, 1e-5);
    EXPECT_LT(g.y, 0.5f);
    // A scaled camera basis does not change distances.
    r.audio.set_listener_transform(Transform3D(Mat3(2.0f), Vec3(0.0f)));
    EXPECT_NEAR(p->compute_gains().y, 1.0f, 1e-5);
    // And it is heard that way: louder on the left channel.
    r.audio.set_listener_transform(back);
    p->set_stream(sine(440, 0.5f, 2.0));
    p->set_bus("SFX");
    p->play();
    std::vector<float> out(4410 * 2);
    r.audio.mix(out.data(), 4410);
    EXPECT_GT(rms(out, 0), 3.0 * rms(out, 1));
    // Moving the sound is picked up at the next frame.
    p->set_position({-8, 0, 0});
    r.frames(1);
    r.audio.mix(out.data(), 4410);
    EXPECT_GT(rms(out, 1), 3.0 * rms(out, 0));
}
