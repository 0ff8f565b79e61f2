// PNG export of RGBA8 pixels (captures, photos, portraits) and the checks that tell whether a
// file on disk is a whole, valid PNG.
#pragma once

#include "engine/io/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct PngInfo {
    int width = 0;
    int height = 0;
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows top to bottom
};

// A rectangle in pixels, rows counted from the top.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// stride is the bytes from one row to the next (0: width * 4). nullopt for an empty image
// or a failed encode.
std::optional<std::string> encode_png(int width, int height, const uint8_t* rgba, int stride = 0);
// Atomic; false on any failure, never a half-written file.
bool write_png(const fs::path& path, int width, int height, const uint8_t* rgba, int stride = 0);

// Walks the chunks: signature, IHDR first, every chunk's CRC, at least one IDAT, IEND last.
// A cut-off or damaged file gives nullopt.
std::optional<PngInfo> png_info(std::string_view bytes);
std::optional<PngInfo> read_png_size(const fs::path& path);
// Decodes to RGBA8.
std::optional<RgbaImage> load_png(const fs::path& path);

// The smallest rectangle holding every pixel whose alpha is above 0; nullopt when all are
// transparent (callers then keep the image whole).
std::optional<PixelRect> opaque_bounds(int width, int height, const uint8_t* rgba, int stride = 0);

}  // namespace eng
