// The game's command line, one row per argument. A reader asking for a key that has no row
// here is a programmer error (loud in tests); the README's command-line section lists every
// row, with a value shown as `--key=<...>` exactly when the row takes one.
#include "core/game_args.h"

#include "engine/scene/dev_check.h"

using K = GameArgs::Kind;

// clang-format off
const std::vector<GameArgs::Arg> GameArgs::TABLE = {
    // The platform's
    {"headless", K::Flag, "no window, no GL, no audio device; one physics tick per frame, as fast as possible"},
    {"draw-on-request", K::Flag, "offscreen only: draw just the frames a capture keeps (the game runs the same)"},
    // Core services
    {"profile", K::Text, "the save profile (A-Z a-z 0-9 _ -, up to 64); a bad name ends the game with exit code 2"},
    {"graphics", K::Text, "a graphics tier for this run only (not saved): High, Balanced or Low, any case"},
    // World start
    {"map", K::Text, "the map to load (default hub)"},
    {"mission", K::Text, "the track to play"},
    {"song", K::Number, "start the music and the weather this many seconds into the song"},
    {"newgame", K::Flag, "with a t_ profile: wipe it and start a new game"},
    {"opening", K::Flag, "play the opening flight"},
    {"prologue", K::Flag, "play the prologue in the house"},
    {"nodress", K::Flag, "keep the grey box: no dressing pass"},
    {"no-music", K::Flag, "no song and no ambience"},
    {"ghosts", K::Flag, "Ghost Steps always shown"},
    {"hide-hud", K::Flag, "no world HUD and no floating track names"},
    {"debug", K::Flag, "the debug overlay"},
    {"help-text", K::Flag, "the help text"},
    {"dev", K::Flag, "developer keys"},
    {"songcard-shot", K::Flag, "show the song card even in a test session"},
    // Hero look
    {"pieces", K::Flag, "the split-model hero instead of the rigged one"},
    {"standin", K::Flag, "the plain primitive hero"},
    // Self-tests, in dispatch order
    {"movetest", K::Flag, "the movement test"},
    {"mtdebug", K::Flag, "with --movetest: a trace of the ledge jump"},
    {"uitest", K::Flag, "the interface test"},
    {"uishot", K::Path, "interface captures into a folder"},
    {"mechtest", K::Flag, "the mechanics test (the World 1 chain on w1)"},
    {"bubbletest", K::Flag, "touches every Sound Bubble of the hub"},
    {"enter", K::Text, "with --bubbletest: go through this bubble into its world"},
    {"worldchange-test", K::Flag, "the world-change test"},
    {"divetest", K::Flag, "the dive test"},
    {"kicktest", K::Flag, "the kick route bot"},
    {"mutetest", K::Flag, "the mute test"},
    {"victorytest", K::OptionalPath, "the victory scene, with captures into the folder when one is given"},
    {"lineup", K::Path, "a capture of every spirit and boss in a row"},
    {"rippleshot", K::Path, "a capture of a Sound Bubble's ripple"},
    {"cooptest", K::OptionalPath, "the co-op test, with captures into the folder when one is given"},
    {"touchtest", K::OptionalPath, "the on-screen touch controls on any device; the touch test, with a capture when a file is given"},
    {"endingtest", K::Path, "the ending test, with captures into the folder"},
    {"hattest", K::Flag, "the hat test"},
    {"mirrortest", K::Flag, "the mirror puddle test"},
    {"momenttest", K::Path, "captures of the big moments into the folder"},
    {"fountaintest", K::Flag, "the fountain climb test"},
    {"pulsetest", K::Flag, "the music beat pulse report after 10 s"},
    {"placecheck", K::Flag, "the placement check"},
    {"climbtest", K::Flag, "the climb route bot"},
    {"wind", K::Flag, "with --climbtest: keep the wind lanes blowing"},
    {"structtest", K::Flag, "the structure test"},
    {"worldtest", K::Flag, "the world test"},
    {"bosstest", K::Flag, "the boss test"},
    {"smoke", K::Flag, "the smoke report after 90 physics ticks"},
    {"orphans", K::Flag, "with --smoke: list the meshes outside the tree"},
    {"shot", K::Path, "a still shot into the PNG file"},
    {"tp", K::Numbers, "with --shot: the hero at x,y,z[,yaw]"},
    {"cam", K::Numbers, "with --shot: the camera at px,py,pz looking at tx,ty,tz"},
    {"fov", K::Number, "with --shot: the field of view in degrees (60)"},
    {"frames", K::Number, "with --shot: drawn frames before the capture (45)"},
    // Tests and captures outside the dispatch
    {"prologue-bot", K::Flag, "the prologue played by a bot"},
    {"prologue-shots", K::Path, "with the bot: captures at fixed points into the folder"},
    {"prologue-step", K::Number, "start the prologue at this lesson (0 to 11)"},
    {"prologue-skiptest", K::Flag, "skip the whole prologue after 3 s"},
    {"walkin-test", K::Flag, "the walk-in by teleports"},
    {"mm-shot", K::Flag, "The Dodezavov shown from the start of the prologue"},
    {"opening-shot", K::Path, "with --opening: a frame every 1.5 s of the flight into the folder"},
    {"outro-shot", K::Path, "the prologue outro over the hub, captured into the PNG file"},
    {"title-shot", K::Path, "the title screen captured into the PNG file"},
    {"page", K::Text, "with --title-shot: the title page to capture"},
    {"portrait", K::Path, "the hero's portrait captured into the PNG file"},
};
// clang-format on

const GameArgs::Arg* GameArgs::find(std::string_view name) {
    // A straight scan in table order. The comparison is on characters, not addresses, because
    // `name` is a string_view. It is exact and case-sensitive and takes the key without its
    // dashes: "shot" finds its row, while "Shot" and "--shot" find none. The pointer given back
    // refers into TABLE itself, which is const, so it may be kept. TABLE is filled during static
    // initialisation, so a lookup from another file's static initialiser could run before its rows
    // exist.
    for (const Arg& a : TABLE)
        if (name == a.name) return &a;
    // An unknown key is an ordinary result here, not an error, so a caller must test the pointer
    // before it reads kind or help. expect_listed() is what turns a missing row into a failed
    // check.
    return nullptr;
}

// Gives the list itself rather than a copy: start-up fills it through this reference, and
// current(), has() and text() read whatever it holds at the time of the call. The parsed form is
// not cached, so a change to the list shows in the next read, but each has() or text() also parses
// all the arguments again. Keep the result of a read that would otherwise run every frame.
std::vector<std::string>& GameArgs::user() {
    // Built on the first call and empty until it is filled, so a read made earlier sees a run
    // without arguments.
    static std::vector<std::string> args;
    return args;
}

// has() and text() call this before they read, so a misspelt key is reported instead of looking
// like an argument the player left out. It tests the key written in the code, not the command
// line: "hide-hud" passes whether or not it was given, and "hide_hud" fails in both cases.
void GameArgs::expect_listed(std::string_view key) {
    // The key is copied into a std::string because a string_view cannot be joined to a literal
    // with +.
    eng::dev_check(find(key) != nullptr,
                          "--" + std::string(key) + " is read but has no row in GameArgs::TABLE (core/game_args.cpp)");
}
