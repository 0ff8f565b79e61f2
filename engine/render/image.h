// CPU-side pictures: RGBA8 or RGBA float pixels, loaded from PNG/JPG/WebP or drawn in code,
// cropped and saved as PNG. Textures are made from these and uploaded when first drawn.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/resource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct Rect2i {
    int x = 0, y = 0, width = 0, height = 0;
    bool has_area() const { return width > 0 && height > 0; }
    bool operator==(const Rect2i&) const = default;
};

class Image : public Resource {
public:
    enum Format { FORMAT_RGBA8, FORMAT_RGBAF };

    Image() = default;
    Image(int width, int height, Format format = FORMAT_RGBA8);
    static Ref<Image> create(int width, int height, bool use_mipmaps = false, Format format = FORMAT_RGBA8);
    // PNG, JPG (stb_image) and WebP by content; a relative path is read from the game data
    // folder. Null when missing or undecodable.
    static Ref<Image> load_from_file(const std::string& path);
    static Ref<Image> load_from_memory(const void* data, size_t size);
    // Rows top to bottom, width * height * 4 bytes.
    static Ref<Image> from_rgba8(int width, int height, const uint8_t* rgba);

    int get_width() const { return _width; }
    int get_height() const { return _height; }
    Format get_format() const { return _format; }
    bool is_empty() const { return _width <= 0 || _height <= 0; }

    // Colours as stored (no colour-space change); out-of-range reads give transparent black.
    Color get_pixel(int x, int y) const;
    void set_pixel(int x, int y, const Color& c);
    void fill(const Color& c);
    void fill_rect(const Rect2i& r, const Color& c);
    // Alpha-blends src over this image at (x, y).
    void blend_image(const Image& src, int x, int y);
    void convert(Format f);
    void resize(int width, int height);  // bilinear
    void flip_y();

    // Marks that textures made from this image sample with mipmaps (the GPU builds them).
    void generate_mipmaps() { _mipmaps = true; ++_version; }
    bool has_mipmaps() const { return _mipmaps; }
    void clear_mipmaps() { _mipmaps = false; ++_version; }

    // The smallest rectangle holding every pixel with alpha above 0; empty when none.
    Rect2i get_used_rect() const;
    Ref<Image> get_region(const Rect2i& r) const;

    // RGBA8 copy of the pixels, rows top to bottom (floats are clamped).
    std::vector<uint8_t> to_rgba8() const;
    // Atomic write; false on failure. With crop_to_content the transparent border is cut
    // away (a fully transparent image is saved whole).
    bool save_png(const std::string& path, bool crop_to_content = false) const;

    // Raw storage: bytes for RGBA8, floats for RGBAF. Bump _version after writing directly.
    std::vector<uint8_t> _data8;
    std::vector<float> _dataf;
    uint64_t _version = 1;

private:
    int _width = 0, _height = 0;
    Format _format = FORMAT_RGBA8;
    bool _mipmaps = false;
};

}  // namespace eng
