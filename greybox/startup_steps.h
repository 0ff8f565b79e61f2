// The world session's start-up as one ordered table: each row names a step, the loading
// screen's place and text before it (if any), when it applies, and the function that does
// it. The functions live in the controller's topic files (greybox_main_*.cpp), so a new
// piece of a session is one function there and one row here.
#pragma once

#include "engine/task/task.h"

#include <string>
#include <vector>

class GreyboxMain;

class StartupSteps {
public:
    struct Step {
        const char* name = "";
        // Loading screen before the step: its place (0..1; below 0 for none) and text; a "%s"
        // in the text is filled with the map's place name (its title after the first colon).
        double fraction = -1.0;
        const char* text = nullptr;
        // When the step applies; null: always. A step that does not apply shows no loading text.
        bool (*when)(const GreyboxMain&) = nullptr;
        // What it does: a plain step, or one that waits (start-up stops if the controller has
        // left the scene when it comes back). A row with neither is a place kept for a piece
        // that is not built yet.
        void (GreyboxMain::*run)() = nullptr;
        eng::Task (GreyboxMain::*wait)() = nullptr;
    };

    // In start-up order.
    static const std::vector<Step> TABLE;

    static const Step* find(const std::string& name);
    // The loading text a step shows for this controller ("" for none).
    static std::string loading_text(const Step& step, const GreyboxMain& main);
};
