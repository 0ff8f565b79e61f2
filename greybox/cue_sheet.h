// A song's cue sheet, design/cues/<id>.json: its sections (which set the weather), tempo,
// length, the fog worlds' still point and the lines written across the sky. A missing or
// broken file gives the test cycle, quietly.
#pragma once

#include "engine/io/json.h"

#include <string>
#include <vector>

struct CueSection {
    double t = 0.0;     // song seconds at which the section starts
    std::string part;   // "Intro", "Verse", "Hook", "Bridge", "Outro" or anything else
    std::string label;  // what the debug overlay shows; the part when the sheet gives none
};

// Written across the sky while start <= song time < start + duration.
struct SkyLine {
    double start = 0.0;
    double duration = 0.0;
    std::string text;
};

struct CueSheet {
    static constexpr double DEFAULT_LENGTH = 70.0;
    static constexpr double DEFAULT_BPM = 120.0;
    static constexpr double DEFAULT_SWAP_BEATS = 2.0;

    std::vector<CueSection> sections;  // in the sheet's order; never empty after a load
    double length = DEFAULT_LENGTH;
    double bpm = DEFAULT_BPM;
    double swap_beats = DEFAULT_SWAP_BEATS;
    double still_at = -1.0;  // 0 or less: never still
    std::vector<SkyLine> sky_lines;
    // True when the file existed and held an object.
    bool from_file = false;

    // "design/cues/<id>.json"; "" for an id that may not become a file name.
    static std::string path_for(const std::string& id);
    // A path under the game data folder (or an absolute one); never fails.
    static CueSheet load(const std::string& path);
    // Anything that is not an object gives the defaults.
    static CueSheet from_json(const eng::Json& j);
    // The test cycle: intro, verse, hook, then a clear bridge.
    static std::vector<CueSection> default_sections();

    // Seconds per swap of the beat blocks: 60 / bpm x swap_beats.
    double beat_len() const { return 60.0 / bpm * swap_beats; }
    // The last section, in sheet order, starting at or before t; else the first one.
    const CueSection& section_at(double t) const;
};
