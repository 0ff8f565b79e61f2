// The mission chooser of a world: its tracks with owned and locked marks, best times and
// medals, "Just play" and, from a Sound Bubble or the pause menu, "Not now". Pauses the game
// and frees the mouse while it shows.
#pragma once

#include "greybox/map_data.h"
#include "engine/scene/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

#include <string>
#include <vector>

class Tracklist : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 45;
    static inline const std::string JUST_PLAY = "Just play (explore, no track)";
    static inline const std::string NOT_NOW = "Not now";
    static inline const std::string MARK_LOCKED = "\U0001F512";
    static inline const std::string MARK_OWNED = "\u25CF";
    static inline const std::string MARK_OPEN = "\u25CB";

    Tracklist();
    const char* get_class() const override { return "Tracklist"; }

    // Builds the list afresh (so marks, times and locks are current), shows it, pauses the
    // tree, shows the cursor and focuses the first open track at the end of the frame.
    void open(const std::string& title, const std::string& song, const MapEntries& missions,
              bool can_cancel = false);

    // A track, or an empty object for "Just play"; after hiding, unpausing and capturing the mouse.
    eng::Signal<MapEntry> chosen;
    // "Not now", with the same hiding first.
    eng::Signal<> cancelled;

    // The two ways out; the buttons call them and so may self-tests.
    void _pick(MapEntry mission);
    void _cancel();

    // The right-hand text of one track: "best 1:02.34  ·  Gold", "LOCKED: <why>" or "".
    static std::string right_text(const eng::Json& mission, double best, const std::string& lock);
    // The whole button text: mark, number, name and the right-hand text.
    static std::string button_text(const std::string& mark, int number, const std::string& name,
                                   const std::string& right);

    eng::Control* _root = nullptr;   // full screen, carries the theme
    eng::Control* _built = nullptr;  // everything the last open made
    eng::Label* _title = nullptr;
    eng::Label* _song = nullptr;
    std::vector<eng::Button*> _mission_buttons;  // one per track, in the given order
    std::vector<eng::Label*> _goal_labels;
    eng::Button* _just_play = nullptr;
    eng::Button* _not_now = nullptr;  // null without can_cancel
    // The button focused at the end of the opening frame.
    eng::Button* _first_focus = nullptr;

private:
    void _close();
};
