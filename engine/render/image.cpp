// Image decoding (stb_image from the system libstb, libwebp), pixel access and PNG export.
#include "engine/render/image.h"

#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/io/png.h"

#include <stb/stb_image.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

// Negative sizes clamp to zero. Only the vector that matches the format is filled, with width *
// height * 4 zeros (transparent black); the other stays empty, and the pixel methods rely on that
// pairing.
Image::Image(int width, int height, Format format) : _width(std::max(width, 0)), _height(std::max(height, 0)), _format(format) {
    size_t n = size_t(_width) * _height * 4;
    if (format == FORMAT_RGBA8)
        _data8.assign(n, 0);
    else
        _dataf.assign(n, 0.0f);
}

Ref<Image> Image::create(int width, int height, bool use_mipmaps, Format format) {
    auto img = std::make_shared<Image>(width, height, format);
    if (use_mipmaps) img->generate_mipmaps();
    return img;
}

// Copies width * height * 4 bytes, so the caller keeps ownership of rgba and may free it
// afterwards. A null pointer gives a transparent black image of that size.
Ref<Image> Image::from_rgba8(int width, int height, const uint8_t* rgba) {
    auto img = std::make_shared<Image>(width, height);
    if (rgba) std::memcpy(img->_data8.data(), rgba, img->_data8.size());
    return img;
}

Ref<Image> Image::load_from_memory(const void* data, size_t size) {
    // Twelve bytes cover the RIFF tag, its length field and the WEBP tag, so both comparisons
    // below stay inside the buffer.
    if (!data || size < 12) return nullptr;
    auto bytes = static_cast<const uint8_t*>(data);
    if (std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
        int w = 0, h = 0;
        uint8_t* px = WebPDecodeRGBA(bytes, size, &w, &h);
        if (!px) return nullptr;
        auto img = from_rgba8(w, h, px);
        // from_rgba8 has already copied the pixels, so the decoder's buffer can be released with
        // its own library's function.
        WebPFree(px);
        return img;
    }
    int w = 0, h = 0, n = 0;
    // The final 4 makes the decoder expand every picture to RGBA, as from_rgba8 expects; n
    // receives the file's own channel count and is not used.
    stbi_uc* px = stbi_load_from_memory(bytes, int(size), &w, &h, &n, 4);
    if (!px) return nullptr;
    auto img = from_rgba8(w, h, px);
    stbi_image_free(px);
    return img;
}

Ref<Image> Image::load_from_file(const std::string& path) {
    fs::path p(path);
    if (p.is_relative()) {
        auto dp = data_path(path);
        if (!dp) return nullptr;
        p = *dp;
    }
    auto bytes = read_file(p);
    if (!bytes) return nullptr;
    auto img = load_from_memory(bytes->data(), bytes->size());
    // The name is the path as the caller gave it, not the resolved one.
    if (img) img->resource_name = path;
    return img;
}

Color Image::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return {0, 0, 0, 0};
    // Row-major index with four channels per pixel: in an image 4 wide, pixel (1, 2) starts at (2
    // * 4 + 1) * 4 = 36.
    size_t i = (size_t(y) * _width + x) * 4;
    if (_format == FORMAT_RGBA8)
        return {_data8[i] / 255.0f, _data8[i + 1] / 255.0f, _data8[i + 2] / 255.0f, _data8[i + 3] / 255.0f};
    return {_dataf[i], _dataf[i + 1], _dataf[i + 2], _dataf[i + 3]};
}

// Rounds to the nearest byte after clamping, so 0.5 becomes 128 and anything above 1 becomes 255.
static uint8_t to_byte(float v) { return uint8_t(std::lround(clampf(v, 0.0f, 1.0f) * 255.0f)); }

// Writes outside the image are ignored and leave _version alone. Float images store the colour
// unclamped.
void Image::set_pixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    size_t i = (size_t(y) * _width + x) * 4;
    if (_format == FORMAT_RGBA8) {
        _data8[i] = to_byte(c.r);
        _data8[i + 1] = to_byte(c.g);
        _data8[i + 2] = to_byte(c.b);
        _data8[i + 3] = to_byte(c.a);
    } else {
        _dataf[i] = c.r;
        _dataf[i + 1] = c.g;
        _dataf[i + 2] = c.b;
        _dataf[i + 3] = c.a;
    }
    ++_version;
}

void Image::fill(const Color& c) { fill_rect({0, 0, _width, _height}, c); }

void Image::fill_rect(const Rect2i& r, const Color& c) {
    // Clips to the image first: x = -2 with width 5 fills columns 0 to 2. A rectangle wholly
    // outside gives empty loops.
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.width, _width), y1 = std::min(r.y + r.height, _height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set_pixel(x, y, c);
    ++_version;
}

void Image::blend_image(const Image& src, int ox, int oy) {
    for (int y = 0; y < src.get_height(); ++y)
        for (int x = 0; x < src.get_width(); ++x) {
            Color s = src.get_pixel(x, y);
            if (s.a <= 0.0f) continue;
            // Where src hangs over the edge, this reads transparent black and the later set_pixel
            // drops the result, so no clipping is needed here.
            Color d = get_pixel(ox + x, oy + y);
            float a = s.a + d.a * (1.0f - s.a);
            // Colours are not premultiplied, so the weighted sum is divided by the resulting
            // alpha. Red at alpha 0.5 over opaque blue gives (0.5, 0, 0.5, 1); over a transparent
            // pixel it stays pure red at 0.5.
            Color o = a > 0 ? Color{(s.r * s.a + d.r * d.a * (1 - s.a)) / a, (s.g * s.a + d.g * d.a * (1 - s.a)) / a,
                                    (s.b * s.a + d.b * d.a * (1 - s.a)) / a, a}
                            : Color{0, 0, 0, 0};
            set_pixel(ox + x, oy + y, o);
        }
}

// Moves the pixels to the other vector and empties the old one. Going to RGBA8 loses values
// outside 0 to 1, while bytes turned to floats and back come out unchanged.
void Image::convert(Format f) {
    if (f == _format) return;
    size_t n = size_t(_width) * _height * 4;
    if (f == FORMAT_RGBAF) {
        _dataf.resize(n);
        for (size_t i = 0; i < n; ++i) _dataf[i] = _data8[i] / 255.0f;
        _data8.clear();
    } else {
        _data8.resize(n);
        for (size_t i = 0; i < n; ++i) _data8[i] = to_byte(_dataf[i]);
        _dataf.clear();
    }
    _format = f;
    ++_version;
}

void Image::resize(int width, int height) {
    // The clamp in the sampler needs at least one source pixel, so an empty image is left as it
    // is.
    if (width <= 0 || height <= 0 || is_empty()) return;
    Image out(width, height, _format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Maps pixel centres, not corners. Scaling 2 columns to 4, x = 1 gives 0.25, a quarter
            // of the way from column 0 to 1. x = 0 gives -0.25; floor makes that -1 with weight
            // 0.75, and clamping then reads column 0 for both samples.
            float fx = (x + 0.5f) * _width / width - 0.5f, fy = (y + 0.5f) * _height / height - 0.5f;
            int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
            float tx = fx - x0, ty = fy - y0;
            auto at = [&](int xx, int yy) { return get_pixel(std::clamp(xx, 0, _width - 1), std::clamp(yy, 0, _height - 1)); };
            Color a = at(x0, y0).lerp(at(x0 + 1, y0), tx), b = at(x0, y0 + 1).lerp(at(x0 + 1, y0 + 1), tx);
            out.set_pixel(x, y, a.lerp(b, ty));
        }
    // The size changes only after the loop, because get_pixel still indexes the old pixels by the
    // old width.
    _width = width;
    _height = height;
    _data8 = std::move(out._data8);
    _dataf = std::move(out._dataf);
    ++_version;
}

void Image::flip_y() {
    size_t row = size_t(_width) * 4;
    // Stops at half the height so no pair is swapped back: with 5 rows, 0 and 4 then 1 and 3 trade
    // places and row 2 stays.
    for (int y = 0; y < _height / 2; ++y) {
        int o = _height - 1 - y;
        if (_format == FORMAT_RGBA8)
            std::swap_ranges(_data8.begin() + y * row, _data8.begin() + (y + 1) * row, _data8.begin() + o * row);
        else
            std::swap_ranges(_dataf.begin() + y * row, _dataf.begin() + (y + 1) * row, _dataf.begin() + o * row);
    }
    ++_version;
}

Rect2i Image::get_used_rect() const {
    // Float images are converted first, so the bounds come from clamped, rounded bytes.
    auto rgba = to_rgba8();
    auto b = opaque_bounds(_width, _height, rgba.data());
    if (!b) return {};
    return {b->x, b->y, b->width, b->height};
}

// The rectangle is clipped to the image, so the result can be smaller than asked, or an empty
// image rather than null. The format is kept, but the mipmap flag is not carried over.
Ref<Image> Image::get_region(const Rect2i& r) const {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.width, _width), y1 = std::min(r.y + r.height, _height);
    auto out = std::make_shared<Image>(std::max(x1 - x0, 0), std::max(y1 - y0, 0), _format);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            size_t si = (size_t(y) * _width + x) * 4, di = (size_t(y - y0) * out->_width + (x - x0)) * 4;
            for (int k = 0; k < 4; ++k) {
                if (_format == FORMAT_RGBA8)
                    out->_data8[di + k] = _data8[si + k];
                else
                    out->_dataf[di + k] = _dataf[si + k];
            }
        }
    return out;
}

std::vector<uint8_t> Image::to_rgba8() const {
    if (_format == FORMAT_RGBA8) return _data8;
    std::vector<uint8_t> out(_dataf.size());
    for (size_t i = 0; i < _dataf.size(); ++i) out[i] = to_byte(_dataf[i]);
    return out;
}

bool Image::save_png(const std::string& path, bool crop_to_content) const {
    if (is_empty()) return false;
    auto rgba = to_rgba8();
    if (crop_to_content) {
        // Crops without copying: the pointer starts at the box's first pixel while the stride
        // stays that of the full image. For a box at (2, 3) in an image 10 wide, the offset is 128
        // bytes and the stride 40.
        if (auto b = opaque_bounds(_width, _height, rgba.data()))
            return write_png(path, b->width, b->height, rgba.data() + (size_t(b->y) * _width + b->x) * 4, _width * 4);
    }
    return write_png(path, _width, _height, rgba.data());
}

}  // namespace eng
