/*
 * Waits while the world runs, then reads the sound table and the beat pulse once, prints the
 * readings on one line and quits.
 */
#include "selftest/pulse_test.h"

#include "core/sfx.h"
#include "dress/song_pulse.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "selftest/self_test.h"

eng::Task PulseTest::run(GreyboxMain& m) {
    co_await eng::seconds(LISTEN_S);
    // A world that left the tree during the wait is neither read nor asked to quit.
    if (!m.is_inside_tree() || m.is_queued_for_deletion()) co_return;
    const Sfx* sfx = Sfx::instance();
    const SongPulse* p = m.pulse;
    const bool music = m.music && m.music->is_playing();
    SelfTest::print(SelfTest::format(
        "%s sfx keys %d jump %s  peak %.5f avg %.5f kicks in 10 s: %d  mats %d  lights %d  music %s", TAG,
        sfx ? (int)sfx->_takes.size() : 0, SelfTest::yes(sfx && sfx->has("jump")), p ? p->peak : 0.0,
        p ? p->_avg : 0.0, p ? p->kicks : 0, p ? (int)p->_mats.size() : 0, p ? (int)p->_lights.size() : 0,
        SelfTest::yes(music)));
    m.get_tree()->quit(0);
}
