// music_gen: writes the game's songs into assets/music/, one per music file the maps and the
// song list name, each following its world's cue sheet. Same names in, same bytes out.
//   music_gen --design DIR --out DIR [--jobs N] [FILE[=CUE_ID] ...]
// Without FILE arguments the songs are found from DIR/maps/*.json and DIR/songs.json.
// MUSIC_GEN_LEVELS=1 prints each bus's loudness over the first hook, for balancing recipes.
#include "tools/music_gen/encode.h"
#include "tools/music_gen/song.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace musicgen;
namespace fs = std::filesystem;

namespace {

// Work item for one output file. The stem of `file` picks the style, the random seed and the tags,
// its extension picks the encoder. Workers read the list without a lock, so it must not change
// once they start.
struct Job {
    std::string file;  // e.g. "vanto.mp3"
    std::string cue;   // cue sheet id, "" for none
};

// A missing file and an empty one both come back as "". The JSON callers need no check of their
// own: parsing "" without exceptions gives a value that is not an object.
std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Accepts plain file names directly under the prefix: "assets/music/vanto.mp3" yields "vanto.mp3",
// while "assets/music/a/b.ogg" and non-string values are passed over.
void add_music_key(const nlohmann::json& v, const std::string& map_id, std::map<std::string, std::string>& found) {
    static const std::string prefix = "assets/music/";
    if (!v.is_string()) return;
    auto s = v.get<std::string>();
    if (s.rfind(prefix, 0) != 0) return;
    auto file = s.substr(prefix.size());
    if (file.empty() || file.find('/') != std::string::npos) return;
    // `emplace` keeps an existing entry, so a song shared by two maps follows the cue sheet of the
    // map visited first.
    found.emplace(file, map_id);
}

std::vector<Job> discover(const fs::path& design) {
    std::map<std::string, std::string> found;  // file -> map id
    std::error_code ec;
    std::vector<fs::path> maps;
    // With `ec` a missing maps directory gives an empty loop instead of an exception.
    for (auto& e : fs::directory_iterator(design / "maps", ec))
        if (e.path().extension() == ".json") maps.push_back(e.path());
    // Directory order is unspecified; sorting makes the first-map-wins rule give the same cue on
    // each run.
    std::sort(maps.begin(), maps.end());
    for (auto& p : maps) {
        auto j = nlohmann::json::parse(read_text(p), nullptr, false);
        if (!j.is_object()) continue;
        std::string id = p.stem().string();
        if (j.contains("music")) add_music_key(j["music"], id, found);
        if (j.contains("missions") && j["missions"].is_array())
            for (auto& m : j["missions"])
                if (m.is_object() && m.contains("music")) add_music_key(m["music"], id, found);
    }
    auto songs = nlohmann::json::parse(read_text(design / "songs.json"), nullptr, false);
    if (songs.is_object())
        for (auto& [key, _] : songs.items()) {
            // Compared by stem, so key "vanto" adds nothing when a map already named "vanto.mp3";
            // otherwise it becomes "vanto.ogg" with no map behind it.
            bool have = false;
            for (auto& [file, id] : found) have |= fs::path(file).stem().string() == key;
            if (!have) found.emplace(key + ".ogg", "");
        }
    std::vector<Job> jobs;
    for (auto& [file, id] : found) {
        // A map without a cue sheet is no error here: the empty id makes the worker use
        // `default_cue`.
        bool sheet = !id.empty() && fs::exists(design / "cues" / (id + ".json"));
        jobs.push_back({file, sheet ? id : ""});
    }
    return jobs;
}

// Parses songs.json afresh on each call, so workers share no state. The fallback artist applies
// just to songs that have an entry; an unlisted song gets two empty tags.
Tags tags_for(const fs::path& design, const std::string& name) {
    Tags t;
    auto songs = nlohmann::json::parse(read_text(design / "songs.json"), nullptr, false);
    if (songs.is_object() && songs.contains(name) && songs[name].is_object()) {
        auto& e = songs[name];
        if (e.contains("title") && e["title"].is_string()) t.title = e["title"].get<std::string>();
        t.artist = e.contains("artist") && e["artist"].is_string() ? e["artist"].get<std::string>() : "Q.Z.5";
    }
    return t;
}

// Processor time of the whole process, so with several workers the difference can exceed the wall
// time.
double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
    fs::path design = "design", out = "assets/music";
    // A song in the making holds about 0.6 GB of buses; six at once is plenty of speed.
    unsigned jobs_n = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    std::vector<Job> jobs;
    bool listed = false;
    // An option that lacks its value, such as a final "--out", fails the `i + 1 < argc` test and
    // ends as an unknown option with exit code 2.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--design" && i + 1 < argc) design = argv[++i];
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--jobs" && i + 1 < argc) jobs_n = unsigned(std::max(1, std::atoi(argv[++i])));
        else if (a == "--help" || a == "-h") {
            std::printf("usage: music_gen --design DIR --out DIR [--jobs N] [FILE[=CUE_ID] ...]\n");
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "music_gen: unknown option %s\n", a.c_str());
            return 2;
        } else {
            listed = true;
            auto eq = a.find('=');
            // Without '=', `substr(0, npos)` takes the whole argument. "a.ogg=" means the same as
            // "a.ogg": no cue sheet.
            jobs.push_back({a.substr(0, eq), eq == std::string::npos ? "" : a.substr(eq + 1)});
        }
    }
    if (!listed) jobs = discover(design);
    if (jobs.empty()) {
        std::fprintf(stderr, "music_gen: no songs found under %s\n", design.string().c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_directories(out, ec);

    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = cpu_seconds();
    // Ticket counter: each `next++` hands one index to one worker, so no song is rendered twice
    // and a free worker takes the next one.
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex print;
    auto worker = [&] {
        for (size_t k; (k = next++) < jobs.size();) {
            const Job& job = jobs[k];
            fs::path file(job.file);
            std::string name = file.stem().string(), ext = file.extension().string();
            // Checked before rendering, so a wrong name costs no synthesis time. The comparison is
            // case-sensitive: ".MP3" is refused.
            if (ext != ".ogg" && ext != ".mp3") {
                std::lock_guard lk(print);
                std::fprintf(stderr, "music_gen: %s: only .ogg and .mp3 are written\n", job.file.c_str());
                ++failures;
                continue;
            }
            Style st = style_for(name);
            Cue cue = default_cue(st.calm_bpm);
            if (!job.cue.empty()) {
                auto text = read_text(design / "cues" / (job.cue + ".json"));
                // Must be caught here, because `parse_cue` turns empty text into a default cue and
                // the missing sheet would go unnoticed.
                if (text.empty()) {
                    std::lock_guard lk(print);
                    std::fprintf(stderr, "music_gen: %s: cue sheet %s not readable\n", job.file.c_str(), job.cue.c_str());
                    ++failures;
                    continue;
                }
                cue = parse_cue(text);
            }
            auto t0 = std::chrono::steady_clock::now();
            Stereo mix = render_song(name, st, cue);
            std::string bytes = ext == ".mp3" ? encode_mp3(mix, 112)
                                              : encode_ogg(mix, 0.2f, tags_for(design, name), uint32_t(hash_name(name)));
            // An empty encoding skips `write_file`, which leaves a song from an earlier run in
            // place.
            bool ok = !bytes.empty() && write_file((out / file).string(), bytes);
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // The lock is taken after rendering, encoding and writing; held earlier, it would make
            // the workers run one at a time.
            std::lock_guard lk(print);
            if (!ok) {
                std::fprintf(stderr, "music_gen: %s: could not encode or write\n", job.file.c_str());
                ++failures;
            } else {
                std::printf("music_gen: %-20s %6.1f s  %5.1f bpm  %4zu kB  cue %-10s (%.1f s)\n", job.file.c_str(),
                            double(mix.size()) / RATE, cue.bpm, bytes.size() / 1024,
                            job.cue.empty() ? "-" : job.cue.c_str(), secs);
            }
        }
    };
    std::vector<std::thread> pool;
    unsigned n = std::min<unsigned>(jobs_n, unsigned(jobs.size()));
    for (unsigned i = 0; i < n; ++i) pool.emplace_back(worker);
    // The workers use locals of `main` by reference, so all must be joined before the totals are
    // read and `main` returns.
    for (auto& t : pool) t.join();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("music_gen: %zu songs in %.1f s (%.1f s of CPU)\n", jobs.size() - size_t(failures.load()), wall,
                cpu_seconds() - cpu0);
    // One failed song makes the exit code 1, though the others have still been written.
    return failures ? 1 : 0;
}
