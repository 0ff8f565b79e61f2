// What outlives a reload of the world scene: which map the next load opens and how it starts.
// The title screen and the story set these before they change the scene; the world session,
// which names them as its own (GreyboxMain::next_map), reads and clears them. They live here,
// below the screens and the story, so those need not know the session's class.
#pragma once

#include "engine/io/json.h"

#include <string>

struct WorldHandover {
    static inline std::string next_map;
    static inline std::string mission;
    static inline bool from_world = false;
    static inline bool from_portal = false;
    static inline bool opening = false;
    static inline bool prologue_outro = false;
    static inline eng::Json resume = eng::Json::object();
};
