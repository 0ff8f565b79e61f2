// The grammar of the printed test lines, the argument readers and the watchdog.
#include "selftest/self_test_lines.h"

#include "core/game_args.h"
#include "engine/app/app.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/task.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// The key goes through expect_listed even when the argument is absent. A number, array or object
// comes back as its JSON dump, so a numeric 45 reads as "45" and can go on to whole() or
// numbers(). An empty string and a missing key give the same answer, so callers that must tell
// them apart check for the key first.
std::string SelfTestLines::text(const eng::Json& args, const std::string& key) {
    GameArgs::expect_listed(key);
    if (!args.is_object() || !args.contains(key)) return "";
    const eng::Json& v = args[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return v.dump();
}

std::optional<std::vector<double>> SelfTestLines::numbers(const std::string& text) {
    std::vector<double> out;
    size_t at = 0;
    while (true) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
        // A blank item ends the whole parse, which covers "", "1,,2" and the trailing comma of
        // "1,": there `at` equals the text's length and substr gives an empty item.
        if (a == std::string::npos) return std::nullopt;
        item = item.substr(a, b - a + 1);
        char* end = nullptr;
        errno = 0;
        double d = std::strtod(item.c_str(), &end);
        // strtod stops at the first character it cannot use, so "2.5x" leaves `end` short of the
        // item's end. The finite check turns away "inf" and "nan", which strtod accepts.
        if (end != item.c_str() + item.size() || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
        out.push_back(d);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

std::optional<long> SelfTestLines::whole(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // "2.5" fails because strtol stops at the dot; ERANGE catches values too large for a long.
    if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
    return v;
}

std::string SelfTestLines::format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // The measuring call uses up the list it is given, so it gets a copy and `ap` stays fresh for
    // the writing call.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? (size_t)n : 0, '\0');
    // vsnprintf also writes a terminator, hence size() + 1; that byte lands on the string's own
    // closing null.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

std::string SelfTestLines::entry(bool ok, const std::string& name, const std::string& detail) {
    return std::string(ok ? "PASS " : "FAIL ") + name + ": " + detail;
}

std::string SelfTestLines::summary(const std::string& tag, int passed, int failed) {
    return format("%s SUMMARY %d passed, %d failed", tag.c_str(), passed, failed);
}

std::string SelfTestLines::suffixed(const std::string& png, const std::string& suffix) {
    static const std::string ext = ".png";
    // The length test comes first, or the subtraction would wrap for names shorter than ".png".
    const bool has_ext = png.size() >= ext.size() && png.compare(png.size() - ext.size(), ext.size(), ext) == 0;
    return (has_ext ? png.substr(0, png.size() - ext.size()) : png) + suffix + ext;
}

eng::Task SelfTestLines::capture(eng::Node& m, std::string path, std::function<bool(const std::string&)> save, bool& ok) {
    // Cleared before the first wait, so each early return leaves false behind.
    ok = false;
    eng::App::request_draw_now();
    // A routine resumed in a physics tick meets the next frame pass before that frame is
    // drawn: wait on until a frame has been drawn since the request.
    const eng::App* app = eng::App::instance();
    // Without an App there is no frame count to compare, and the loop below ends after a single
    // frame.
    const uint64_t asked_at = app ? app->frames() : 0;
    do {
        co_await eng::next_frame();
        if (!m.is_inside_tree() || m.is_queued_for_deletion()) co_return;
    } while (app && app->frames() == asked_at);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    ok = save(path);
}

void SelfTestLines::print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

eng::Task SelfTestLines::watchdog(eng::Node& owner, std::string tag, int64_t budget, int64_t& used) {
    while (owner.is_inside_tree() && !owner.is_queued_for_deletion()) {
        co_await eng::next_tick();
        // Incremented before the comparison: with a budget of 3, the fourth tick is the one that
        // fails.
        if (++used > budget) {
            print(tag + " FAIL timed out");
            if (eng::SceneTree* tree = owner.get_tree()) tree->quit(1);
            co_return;
        }
    }
}
