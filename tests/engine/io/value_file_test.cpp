// The float-array file of ghost runs: exact round trips of every bit, and refusal of
// anything but one whole array.
#include "engine/io/value_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace eng;

TEST(ValueFile, RoundTripsEveryBit) {
    TempDir t;
    std::vector<float> run = {1.0f / 60.0f, 1.5f, -2.25f, 397.0f, 3.1f, -0.0f,
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                              std::nanf("")};
    ASSERT_TRUE(write_float_array(t / "W1-1.ghost", run));
    auto back = read_float_array(t / "W1-1.ghost");
    ASSERT_TRUE(back);
    // Stops the test on a wrong size, because the loop would index past the end of a shorter
    // result.
    ASSERT_EQ(back->size(), run.size());
    // Bits are compared instead of floats: NaN is unequal to itself, and -0.0 equals 0.0, so a
    // lost sign would pass unnoticed.
    for (size_t i = 0; i < run.size(); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>((*back)[i]), std::bit_cast<uint32_t>(run[i])) << i;

    ASSERT_TRUE(write_float_array(t / "empty.ghost", {}));
    // No numbers is a valid file: the result holds an empty vector, which differs from the empty
    // optional of a refused file.
    EXPECT_EQ(read_float_array(t / "empty.ghost"), std::vector<float>{});

    // The layout is fixed little-endian, whatever the machine.
    EXPECT_EQ(encode_float_array({1.0f}), std::string("QZ5V\x01\0\0\0\x01\0\0\0\0\0\x80\x3f", 16));
}

TEST(ValueFile, RefusesAnythingButOneWholeFloatArray) {
    // Ten numbers take 52 bytes: a 12-byte header (magic at 0, type at 4, count at 8) and 4 bytes
    // for each float.
    std::string good = encode_float_array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::string wrong_magic = good, wrong_type = good, big_count = good;
    wrong_magic[0] = 'X';
    wrong_type[4] = 2;
    // The count's low byte comes first, so this claims 11 numbers where the data holds ten.
    big_count[8] = 11;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only, cut", good.substr(0, 11)},
        {"last number cut", good.substr(0, good.size() - 1)},
        {"one number missing", good.substr(0, good.size() - 4)},
        {"trailing byte", good + "x"},
        {"wrong magic", wrong_magic},
        {"wrong type", wrong_type},
        {"count past the end", big_count},
        {"text", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"},
    };
    for (const auto& c : cases) EXPECT_FALSE(decode_float_array(c.bytes)) << c.what;
    // The undamaged bytes must decode, or the refusals above would prove nothing.
    EXPECT_TRUE(decode_float_array(good));

    TempDir t;
    EXPECT_FALSE(read_float_array(t / "missing.ghost"));
    // The path of an existing folder is refused like a missing file.
    EXPECT_FALSE(read_float_array(t.path));
    EXPECT_FALSE(write_float_array(t / "no/dir/x.ghost", {1}));
}
