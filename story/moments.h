// The big moments of play: the centred title banner, the now-playing song card, the Master
// Tape sequence and the camera flight to a newly opened Sound Bubble. One per world scene,
// made by the world controller with `main` set before it is added.
#pragma once

#include "core/ui_style.h"
#include "engine/io/json.h"
#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "engine/task/task.h"

#include <memory>
#include <optional>
#include <string>

namespace eng {
class CanvasLayer;
class Label;
class Node3D;
class PanelContainer;
}  // namespace eng

class StoryWorld;

class Moments : public eng::Node {
public:
    static constexpr int LAYER = 30;
    // Relative to the game data folder.
    static inline const std::string SONGS = "design/songs.json";

    Moments();
    ~Moments() override;
    const char* get_class() const override { return "Moments"; }

    // The world controller: hero, hero camera, music, message line and the world root that
    // 3D pieces go under. Set before the node is added.
    StoryWorld* main = nullptr;
    // True while tape_get or world_open runs.
    bool busy = false;

    // One centred title that grows in, holds for `secs`, fades out and frees itself
    // (0.7 s plus the hold). Returns at once; any number may show together.
    eng::Label* banner(const std::string& text, const eng::Color& colour = UIStyle::GOLD, double secs = 1.8,
                       int size = 110);
    // The now-playing card for a song of the song list, sliding in from the right; nothing
    // (null) when the song has no entry. Returns at once.
    eng::PanelContainer* song_card(const std::string& music, const std::string& place = "");
    // The Master Tape sequence at the pickup point, about 2.5 s; returns at once while busy.
    // Await it, or start it on this node.
    eng::Task tape_get(eng::Vec3 at, std::string tape_name);
    // The camera flight to a Sound Bubble that has just opened, about 4.6 s. Sets busy
    // without testing it: callers test busy first.
    eng::Task world_open(eng::Node3D* bubble, std::string world_name);

    // The song list entry for a music path (keyed by its file name without folder and
    // extension), read afresh; nullopt when there is no usable entry.
    static std::optional<eng::Json> song_info(const std::string& music);
    // The card's top line.
    static std::string now_playing_line(const std::string& place);
    // The card's by-line: the artist (default "Q.Z.5"), then "   ·   prod. " and the producer.
    static std::string by_line(const eng::Json& info);
    // Where world_open's camera looks at the bubble from.
    static eng::Vec3 view_point(const eng::Vec3& bubble);

    // A burst of n sparkles flying out from a point on the world root; they free themselves.
    void _sparkles(const eng::Vec3& at, int n);
    // The cassette the tape sequence shows, centred on itself.
    static std::unique_ptr<eng::Node3D> _cassette(const eng::Color& label_colour);
    // The world root that 3D pieces go under: the controller, else this node's parent.
    eng::Node* _world_root() const;
    // Seconds of the last frame, measured also while the game is paused.
    double _frame_dt() const;


    eng::CanvasLayer* _layer = nullptr;
    eng::Node* _clock = nullptr;
};
