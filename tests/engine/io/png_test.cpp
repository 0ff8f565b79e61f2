// PNG export and the validity check the capture tests rely on: written pixels read back,
// and cut or damaged files are refused.
#include "engine/io/png.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        px[i * 4 + 0] = uint8_t(i * 37);
        px[i * 4 + 1] = uint8_t(255 - i);
        px[i * 4 + 2] = uint8_t(i * 5);
        px[i * 4 + 3] = uint8_t(i % 3 ? 255 : 0);
    }
    return px;
}

}  // namespace

TEST(Png, WritesWhatReadsBack) {
    TempDir t;
    auto px = pattern(5, 3);
    ASSERT_TRUE(write_png(t / "shot.png", 5, 3, px.data()));
    auto info = read_png_size(t / "shot.png");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 5);
    EXPECT_EQ(info->height, 3);
    auto img = load_png(t / "shot.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, px);

    // A row stride wider than the image: only the image's own bytes are written.
    std::vector<uint8_t> padded(size_t(3 * 24), 0xAB);
    for (int y = 0; y < 3; ++y) std::copy_n(px.data() + y * 20, 20, padded.data() + y * 24);
    ASSERT_TRUE(write_png(t / "stride.png", 5, 3, padded.data(), 24));
    EXPECT_EQ(load_png(t / "stride.png")->pixels, px);
}

TEST(Png, FailuresAreReported) {
    TempDir t;
    auto px = pattern(2, 2);
    EXPECT_FALSE(write_png(t / "zero.png", 0, 2, px.data()));
    EXPECT_FALSE(write_png(t / "null.png", 2, 2, nullptr));
    EXPECT_FALSE(write_png(t / "narrow.png", 2, 2, px.data(), 4));
    EXPECT_FALSE(write_png(t / "no/dir/x.png", 2, 2, px.data()));
    fs::create_directory(t / "dir.png");
    EXPECT_FALSE(write_png(t / "dir.png", 2, 2, px.data()));
}

TEST(Png, DamagedOrCutFilesAreNotValid) {
    auto px = pattern(4, 4);
    auto good = encode_png(4, 4, px.data());
    ASSERT_TRUE(good);
    ASSERT_TRUE(png_info(*good));
    std::string flipped = *good;
    flipped[40] ^= 0x01;  // inside the image data: the chunk's CRC no longer matches
    std::string bad_sig = *good;
    bad_sig[1] = 'Q';
    for (const std::string& bad : {std::string(), good->substr(0, 8), good->substr(0, good->size() - 1),
                                   good->substr(0, good->size() - 12), *good + "x", flipped, bad_sig})
        EXPECT_FALSE(png_info(bad)) << bad.size();
}

TEST(Png, OpaqueBounds) {
    const int w = 6, h = 5;
    std::vector<uint8_t> px(size_t(w * h * 4), 0);
    EXPECT_FALSE(opaque_bounds(w, h, px.data()));  // all transparent: the caller keeps it whole
    auto set_alpha = [&](int x, int y) { px[size_t((y * w + x) * 4 + 3)] = 1; };
    set_alpha(2, 1);
    auto r = opaque_bounds(w, h, px.data());
    ASSERT_TRUE(r);
    EXPECT_EQ((std::array{r->x, r->y, r->width, r->height}), (std::array{2, 1, 1, 1}));
    set_alpha(5, 4);
    set_alpha(1, 3);
    r = opaque_bounds(w, h, px.data());
    EXPECT_EQ((std::array{r->x, r->y, r->width, r->height}), (std::array{1, 1, 5, 4}));
}
