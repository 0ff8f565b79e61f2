// What the story pieces (the big moments, the prologue) ask of the world session beyond what
// its screens do: the song player, the screens they speak through, the session's arguments and
// the world's colour. The session sits above the story folder and answers.
#pragma once

#include "engine/io/json.h"
#include "ui/screen_world.h"

namespace eng {
class AudioStreamPlayer;
}
class PauseMenu;
class Prologue;
class SpeechBubbles;

class StoryWorld : public ScreenWorld {
public:
    // The song player; null without music.
    virtual eng::AudioStreamPlayer* song_player() const = 0;
    // The speech bubbles and the pause menu; null before start-up made them.
    virtual SpeechBubbles* speech() const = 0;
    virtual PauseMenu* pause() const = 0;
    // The session's parsed arguments.
    virtual const eng::Json& world_args() const = 0;
    // The saturation the world's colour returns to; 1 and ignored while there are no world
    // rules yet.
    virtual double base_saturation() const = 0;
    virtual void set_base_saturation(double s) = 0;
    // The prologue has finished: the session lets go of it when it is the one it holds.
    virtual void prologue_over(const Prologue* p) = 0;
};
