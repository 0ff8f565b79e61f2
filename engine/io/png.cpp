// PNG through stb_image_write / stb_image (their code lives in the system libstb), plus a
// chunk walk of our own that catches truncated captures.
#include "engine/io/png.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace eng {

namespace {

// Encodes pixels to PNG in memory before anything reaches the disk, and checks PNG bytes chunk by
// chunk without decoding them. Loading runs that check first and hands the bytes to the decoder
// only if it passes. PNG stores its numbers big-endian, so lengths, sizes and checksums are read
// through one helper whose callers must ensure four bytes are present. A separate scan finds the
// visible part of an image from its alpha values.
uint32_t be32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// The reflected CRC-32 that PNG uses, one table lookup per byte; starting from all ones and
// inverting at the end are both part of the standard. The table is built on the first call.
uint32_t crc32(std::string_view data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Called by the encoder with ctx pointing at the output string; appending keeps the result right
// however many pieces arrive.
void append_bytes(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
}

}  // namespace

std::optional<std::string> encode_png(int width, int height, const uint8_t* rgba, int stride) {
    if (width <= 0 || height <= 0 || !rgba) return std::nullopt;
    if (stride == 0) stride = width * 4;
    // A shorter stride would make rows overlap and the last one run past the pixels.
    if (stride < width * 4) return std::nullopt;
    std::string out;
    if (!stbi_write_png_to_func(append_bytes, &out, width, height, 4, rgba, stride) || out.empty())
        return std::nullopt;
    return out;
}

bool write_png(const fs::path& path, int width, int height, const uint8_t* rgba, int stride) {
    auto bytes = encode_png(width, height, rgba, stride);
    return bytes && write_file_atomic(path, *bytes);
}

std::optional<PngInfo> png_info(std::string_view b) {
    static const char sig[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (b.size() < 8 || std::memcmp(b.data(), sig, 8) != 0) return std::nullopt;
    size_t p = 8;
    PngInfo info;
    bool first = true, idat = false;
    // Twelve bytes is the smallest chunk: length, type and CRC at four bytes each, with no data.
    while (p + 12 <= b.size()) {
        uint32_t len = be32(b, p);
        // Subtracting from the size, which the loop condition keeps from going below zero, avoids
        // a sum that a huge length could overflow.
        if (len > b.size() - p - 12) return std::nullopt;
        std::string_view type = b.substr(p + 4, 4);
        // The CRC covers the type and data but not the length, hence 4 + len bytes starting at p +
        // 4.
        if (crc32(b.substr(p + 4, 4 + len)) != be32(b, p + 8 + len)) return std::nullopt;
        if (first) {
            if (type != "IHDR" || len != 13) return std::nullopt;
            info.width = int(be32(b, p + 8));
            info.height = int(be32(b, p + 12));
            // Also catches sizes above INT32_MAX, which turn negative in the conversion to int.
            if (info.width <= 0 || info.height <= 0) return std::nullopt;
            first = false;
        }
        if (type == "IDAT") idat = true;
        // After the signature and a 13-byte IHDR, p goes from 8 to 33.
        p += 12 + len;
        // IEND must end exactly at the last byte, so trailing data is refused as well.
        if (type == "IEND") return (idat && p == b.size()) ? std::optional(info) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<PngInfo> read_png_size(const fs::path& path) {
    auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    return png_info(*bytes);
}

std::optional<RgbaImage> load_png(const fs::path& path) {
    auto bytes = read_file(path);
    // The decoder takes its length as an int, so larger files are refused before the cast.
    if (!bytes || bytes->size() > size_t(INT32_MAX) || !png_info(*bytes)) return std::nullopt;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()), int(bytes->size()),
                                        &w, &h, &n, 4);
    if (!px) return std::nullopt;
    RgbaImage img;
    img.width = w;
    img.height = h;
    // Four channels were requested, so the buffer has four bytes per pixel whatever channel count
    // n reports.
    img.pixels.assign(px, px + size_t(w) * size_t(h) * 4);
    stbi_image_free(px);
    return img;
}

std::optional<PixelRect> opaque_bounds(int width, int height, const uint8_t* rgba, int stride) {
    if (width <= 0 || height <= 0 || !rgba) return std::nullopt;
    if (stride == 0) stride = width * 4;
    // Starts inside out, so the first visible pixel sets all four edges and x1 stays -1 if there
    // is none.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            if (row[x * 4 + 3] == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return std::nullopt;
    // Both edges are inclusive: visible columns 2 to 5 give a width of 4.
    return PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace eng
