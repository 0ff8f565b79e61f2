// Every argument the game reads from its command line, in one table, and the user arguments
// of this run. Readers go through eng::Args (one rule for "--key=value") and ask for keys of
// this table; the README's command-line tables list exactly these rows (a test compares).
#pragma once

#include "engine/app/args.h"

#include <string>
#include <string_view>
#include <vector>

class GameArgs {
public:
    enum class Kind {
        Flag,          // `--key`: present or not
        Text,          // `--key=<text>`
        Number,        // `--key=<number>`
        Numbers,       // `--key=<n>,<n>,...`
        Path,          // `--key=<file or folder>`
        OptionalPath,  // `--key` or `--key=<file or folder>`
    };
    struct Arg {
        const char* name = "";  // the key, without its two dashes
        Kind kind = Kind::Flag;
        const char* help = "";  // one line on what it does
    };
    static const std::vector<Arg> TABLE;

    static const Arg* find(std::string_view name);
    // Whether the kind takes a value after '=' (always, or only optionally).
    static bool takes_value(Kind k) { return k != Kind::Flag; }
    static bool value_optional(Kind k) { return k == Kind::OptionalPath; }

    // The user arguments of this run, as the platform left them; set once at start-up.
    static std::vector<std::string>& user();
    // The user arguments read by the one rule (eng::Args::parse).
    static eng::Json parse(const std::vector<std::string>& args) { return eng::Args::parse(args); }
    static eng::Json current() { return parse(user()); }
    // Of this run: whether the key is given, and the text after its '=' ("" for a bare key
    // or when absent).
    static bool has(std::string_view key) {
        expect_listed(key);
        return eng::Args::has(current(), key);
    }
    static std::string text(std::string_view key) {
        expect_listed(key);
        return eng::Args::value(current(), key).value_or("");
    }

    // A reader asking for a key without a row is a programmer error (eng::dev_check: loud in
    // tests and debug builds, a logged line in play, where the key is read all the same).
    static void expect_listed(std::string_view key);
};
