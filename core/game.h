// The save profile service: the player's Master Tapes, Journal Entries, CDs, best times and
// story flags, written to saves/<profile>.json at every change. One node for the whole run,
// which also empties the static caches when the game closes.
#pragma once

#include "greybox/world_structure.h"

#include "engine/io/json.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/signal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class Game : public eng::Node {
public:
    static inline const std::vector<std::string> MEDALS = {"Gold", "Platinum", "Diamond"};
    static inline const std::string DEFAULT_PROFILE = "slot1";

    // The profile name: names the save file and the ghost folder. Set it, then load_profile().
    std::string profile = DEFAULT_PROFILE;
    // The ProfileData dictionary. Direct writers (`outfit`, `prologue_step`, `ghost_target`)
    // call save() themselves.
    eng::Json data;

    // After each successful write of the file.
    eng::Signal<> saved;

    // Holds the blank profile; reads nothing until load_profile().
    explicit Game(std::string profile_name = DEFAULT_PROFILE);
    ~Game() override;
    const char* get_class() const override { return "Game"; }

    // The live service, nullptr when none.
    static Game* instance();

    // Start-up: reads `--profile=` from the user arguments, adds the service under the tree's
    // root, hooks clear_caches() into the App's shutdown (when the tree is the App's) and
    // loads the profile. A refused profile name gives nullptr and the message in
    // error, with nothing made or written; the caller prints it and exits with code 2.
    static Game* install(eng::SceneTree& tree, const std::vector<std::string>& args, std::string& error);
    // The same, printing the message and ending the process with code 2 on a refused name.
    static Game* install_or_exit(eng::SceneTree& tree, const std::vector<std::string>& args);

    static eng::Json blank_profile();

    // Blank profile, then a shallow merge of the file's top-level keys over it.
    void load_profile();
    // Writes `data` whole; false (and no `saved`) when it could not be written.
    bool save();
    // Blank profile, saved, and the ghost runs directly in ghosts/<profile>/ deleted.
    void wipe();

    bool flag(const std::string& id) const;
    void set_flag(const std::string& id);
    bool has_tape(const std::string& id) const;
    bool has_entry(const std::string& id) const;
    bool collect_tape(const std::string& id);
    bool collect_entry(const std::string& id);
    int64_t tape_count(const std::string& world = "") const;
    bool record_drops(const std::string& world, int64_t n);
    double best_time(const std::string& id) const;
    bool record_time(const std::string& id, double secs);

    static std::string medal_for(double secs, const eng::Json& medals);
    static std::string clock(double secs);

    // The owned tapes and flags as the progression rules read them.
    Progression progress() const;

    // saves/<profile>.json and ghosts/<profile> in the per-user folder; nullopt for a
    // profile name that may not become a file name.
    std::optional<std::filesystem::path> save_path() const;
    std::optional<std::filesystem::path> ghost_dir() const;

    // Empties every registered static cache (see CacheRegistry). Called at window close
    // (before the GL context goes), when the service leaves the tree and when it is deleted.
    static void clear_caches();

    void _exit_tree() override;

    // The unreadable save found by the last load, moved aside before the first write
    // replaces it; empty when the file read cleanly.
    std::filesystem::path _corrupt_pending;
    bool _corrupt_said = false;  // the failed keep-aside was told once

private:
    bool _profile_ok() const;
};
