// The settings file format: exact round trips of awkward keys and values, parse errors that
// name their line, and loads and saves that fail without losing anything.
#include "engine/io/config_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace eng;
using V = ConfigValue;

TEST(ConfigFile, RoundTripsTrickyKeysAndValues) {
    // The number rows sit at the edges of their types. 0.30000000000000004 needs all its 17 digits
    // and 5e-324 is the smallest positive double, so a writer that rounds loses them.
    // 9223372036854775807 is the largest int64_t and would change if it went through a double.
    struct Case {
        std::string section, key;
        V value;
    } cases[] = {
        {"options", "mouse_sensitivity", V(1.0)},
        {"options", "stick_sensitivity", V(0.30000000000000004)},
        {"options", "count", V(42)},
        {"options", "negative", V(-7)},
        {"options", "huge", V(int64_t(9223372036854775807LL))},
        {"options", "tiny", V(5e-324)},
        {"options", "neg_zero", V(-0.0)},
        {"options", "inf", V(std::numeric_limits<double>::infinity())},
        {"options", "ninf", V(-std::numeric_limits<double>::infinity())},
        {"options", "invert_x", V(false)},
        {"options", "auto_camera", V(true)},
        {"options", "kb_preset", V("Default")},
        {"options", "last_slot", V("")},
        {"options", "quotes", V("say \"hi\" \\ back\\slash")},
        {"options", "controls", V(std::string("tab\tnl\ncr\r\x01\x7f"))},
        {"options", "utf8", V("Ünïcødé ✓")},
        {"options", "looks_like_number", V("1.5")},
        {"options", "looks_like_bool", V("true")},
        {"keyboard", "jump", V(std::vector<std::string>{"key:Space", "mouse:2"})},
        {"keyboard", "[", V(std::vector<std::string>{"key:[", "key:]"})},
        {"keyboard", "]", V(std::vector<std::string>{"", ""})},
        {"keyboard", "Shift", V(std::vector<std::string>{"key:Shift", "axis:1:-1"})},
        {"keyboard", "a=b", V("x=y")},
        {"keyboard", "with space", V("v")},
        {"keyboard", " padded ", V("v")},
        {"keyboard", "\"quoted\"", V("v")},
        {"keyboard", "; not a comment", V("v")},
        {"keyboard", "", V("empty key")},
        {"controller", "empty_list", V(std::vector<std::string>{})},
        {"controller", "nested", V::array({V(1), V("a"), V::array({V(true), V(2.5)})})},
        {"we[ird] \"section\"", "k", V(1)},
        {"", "no_section", V(1)},
    };
    ConfigFile cf;
    // All rows go into one file, so an awkward key such as "[" or "; not a comment" must not
    // disturb its neighbours either.
    for (const auto& c : cases) cf.set_value(c.section, c.key, c.value);

    std::string text = cf.to_string();
    ConfigFile back;
    std::string err;
    ASSERT_EQ(back.parse(text, &err), IoError::ok) << err << "\n" << text;
    for (const auto& c : cases) {
        ASSERT_TRUE(back.has_section_key(c.section, c.key)) << "[" << c.section << "] " << c.key;
        V got = back.get_value(c.section, c.key);
        EXPECT_TRUE(got == c.value) << c.key;
        // The kind is checked on its own: the text "1.5" must not come back as a number, nor the
        // real 1.0 as an integer.
        EXPECT_EQ(got.kind(), c.value.kind()) << c.key;
        if (c.value.is_real()) {
            // -0.0 == 0.0 is true in C++, so a lost minus sign shows up in the sign bit alone.
            EXPECT_EQ(std::signbit(got.as_number()), std::signbit(c.value.as_number())) << c.key;
        }
    }
    EXPECT_EQ(back.get_sections(), cf.get_sections());
    // The key lists are vectors, so this compares their order as well as their contents.
    for (const auto& s : cf.get_sections()) EXPECT_EQ(back.get_section_keys(s), cf.get_section_keys(s));
    // Writing what was read gives the same text byte for byte, so loading and saving again does
    // not alter a file.
    EXPECT_EQ(back.to_string(), text);

    // NaN compares by kind, not value.
    ConfigFile n;
    n.set_value("s", "nan", V(std::nan("")));
    ASSERT_EQ(back.parse(n.to_string()), IoError::ok);
    // The fallback is 0, so a key lost on the way would fail here and not pass for NaN.
    EXPECT_TRUE(std::isnan(back.get_value("s", "nan").as_number(0)));
}

TEST(ConfigFile, LayoutAndOrder) {
    ConfigFile cf;
    cf.set_value("options", "b", V(1.0));
    cf.set_value("options", "a", V("x"));
    cf.set_value("keyboard", "jump", V(std::vector<std::string>{"key:Space", ""}));
    cf.set_value("options", "b", V(2.0));  // replaced in place
    // Sections and keys come out in the order they were first set: b stays ahead of a although it
    // was set again later. A real with a whole value is written as 2.0, which keeps it a real when
    // read back.
    EXPECT_EQ(cf.to_string(),
              "[options]\n\nb=2.0\na=\"x\"\n\n[keyboard]\n\njump=[\"key:Space\", \"\"]\n");
    EXPECT_EQ(cf.get_section_keys("options"), (std::vector<std::string>{"b", "a"}));

    cf.set_value("keyboard", "jump", V());  // nil removes, and the emptied section
    EXPECT_FALSE(cf.has_section("keyboard"));
    cf.erase_section("options");
    EXPECT_TRUE(cf.get_sections().empty());
    EXPECT_EQ(cf.to_string(), "");
    // The key is gone by now, so the fallback given by the caller comes back.
    EXPECT_EQ(cf.get_value("options", "b", V(5)).as_int(), 5);
}

TEST(ConfigFile, ReadsHandWrittenText) {
    ConfigFile cf;
    std::string err;
    // The text mixes line endings, indents, both comment signs, a list over several lines with a
    // comma after its last item, and a section that is opened twice.
    ASSERT_EQ(cf.parse("; comment\r\n"
                       "# another\n"
                       "[ options ]  ; trailing\n"
                       "  volume = 0.5\r\n"
                       "whole=+3\n"
                       "list = [\n  \"a\",\n  \"b\",\n]\n"
                       "exp=1e3\n"
                       "[options]\n"
                       "volume=0.25\n",
                       &err),
              IoError::ok)
        << err;
    // The second [options] header continues the first section and does not add another of the same
    // name.
    EXPECT_EQ(cf.get_sections(), std::vector<std::string>{"options"});
    EXPECT_EQ(cf.get_value("options", "volume").as_number(), 0.25);  // the later line wins
    // A leading plus leaves a whole number an integer, while the exponent in 1e3 makes a real of
    // it, though its value is whole.
    EXPECT_TRUE(cf.get_value("options", "whole").is_int());
    EXPECT_EQ(cf.get_value("options", "whole").as_int(), 3);
    EXPECT_EQ(cf.get_value("options", "list").as_string_list(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(cf.get_value("options", "exp").is_real());
    // Numbers read either way; lists of other things give only their texts.
    EXPECT_EQ(cf.get_value("options", "whole").as_number(), 3.0);
    EXPECT_EQ(V::array({V(1), V("x")}).as_string_list(), std::vector<std::string>{"x"});
}

TEST(ConfigFile, ParseErrorsNameTheLineAndKeepTheContents) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"[options\nk=1\n", "line 1"},
        {"[o]\nk=\n", "line 2"},
        {"[o]\nk=bare\n", "line 2"},
        {"[o]\nk=\"open\n", "line 2"},
        {"[o]\nk=\"bad \\q\"\n", "line 2"},
        {"[o]\nk=1 2\n", "line 2"},
        {"[o]\nk=[1, 2\n", "line 3"},
        {"[o]\nk=1.2.3\n", "line 2"},
        {"[o]\n\n\njust text\n", "line 4"},
        {"[o]\n=1\n", "line 2"},
        {"[o]\nk=\"\\ud800\"\n", "line 2"},
    };
    for (const auto& c : cases) {
        ConfigFile cf;
        // A value set beforehand shows whether a failed parse has touched the contents.
        cf.set_value("keep", "me", V(1));
        std::string err;
        EXPECT_EQ(cf.parse(c.text, &err), IoError::parse_error) << c.text;
        // rfind with a start of 0 can match at the front alone, so this asks whether the message
        // starts with the line.
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.text << " -> " << err;
        EXPECT_EQ(cf.get_sections(), std::vector<std::string>{"keep"}) << c.text;
    }
}

TEST(ConfigFile, LoadAndSave) {
    TempDir t;
    ConfigFile cf;
    // A missing file has a result of its own, so a caller can tell a first start from a damaged
    // file.
    EXPECT_EQ(cf.load(t / "settings.cfg"), IoError::not_found);
    cf.set_value("options", "graphics", V("Low"));
    ASSERT_EQ(cf.save(t / "settings.cfg"), IoError::ok);

    ConfigFile back;
    ASSERT_EQ(back.load(t / "settings.cfg"), IoError::ok);
    EXPECT_EQ(back.get_value("options", "graphics").as_string(), "Low");

    // A failed save reports it and leaves the old file.
    fs::create_directory(t / "dir.cfg");
    // The target is a folder, which a file cannot replace.
    EXPECT_EQ(cf.save(t / "dir.cfg"), IoError::cant_write);
    // Loading treats the folder as if no file were there; it does not report a parse error.
    EXPECT_EQ(cf.load(t / "dir.cfg"), IoError::not_found);

    ASSERT_TRUE(write_file_atomic(t / "bad.cfg", "[options\n"));
    EXPECT_EQ(back.load(t / "bad.cfg"), IoError::parse_error);
    // The value is from the good load above: reading the damaged file changed nothing in memory.
    EXPECT_EQ(back.get_value("options", "graphics").as_string(), "Low");
}
