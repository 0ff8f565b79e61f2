// Textures: CPU images uploaded when first drawn (ImageTexture), gradients drawn into an
// image on demand (GradientTexture2D), and sub-view targets that live only on the GPU.
#pragma once

#include "engine/render/image.h"

#include <string>
#include <vector>

namespace eng {

class SubViewport;

class Texture2D : public Resource {
public:
    virtual int get_width() const = 0;
    virtual int get_height() const = 0;
    // The pixels behind the texture; null for GPU-only textures.
    virtual Ref<Image> get_image() const = 0;
    // Changes whenever the pixels or the sampling change, so the GPU copy is refreshed.
    virtual uint64_t _content_version() const = 0;

    bool filter = true;   // linear (with mipmaps when the image has them), else nearest
    bool repeat = true;   // wrap, else clamp to edge
    // The GPU texture, when one exists (sub-view targets); 0 otherwise.
    virtual unsigned _gpu_id() const { return 0; }
};

class ImageTexture : public Texture2D {
public:
    static Ref<ImageTexture> create_from_image(const Ref<Image>& image);
    // Loads a picture of the game data (or an absolute path) once; later calls with the same
    // path return the same texture. Null when the file is missing or undecodable.
    static Ref<ImageTexture> load(const std::string& path);
    static bool exists(const std::string& path);
    static void clear_cache();

    void set_image(const Ref<Image>& image);
    // Call after changing the image's pixels in place (update() in other engines).
    void update(const Ref<Image>& image) { set_image(image); }
    int get_width() const override { return _image ? _image->get_width() : 0; }
    int get_height() const override { return _image ? _image->get_height() : 0; }
    Ref<Image> get_image() const override { return _image; }
    uint64_t _content_version() const override;

private:
    Ref<Image> _image;
    uint64_t _set_count = 0;
};

// Colour stops; sampled linearly (or constant) between offsets 0..1.
class Gradient : public Resource {
public:
    enum InterpolationMode { GRADIENT_INTERPOLATE_LINEAR, GRADIENT_INTERPOLATE_CONSTANT };
    Gradient();  // black at 0 to white at 1
    Gradient(std::vector<float> offsets, std::vector<Color> colors);

    void add_point(float offset, const Color& c);
    void set_offsets(std::vector<float> o) { offsets = std::move(o); }
    void set_colors(std::vector<Color> c) { colors = std::move(c); }
    Color sample(float t) const;

    std::vector<float> offsets;
    std::vector<Color> colors;
    InterpolationMode interpolation_mode = GRADIENT_INTERPOLATE_LINEAR;
};

class GradientTexture2D : public Texture2D {
public:
    enum Fill { FILL_LINEAR, FILL_RADIAL, FILL_SQUARE };
    enum Repeat { REPEAT_NONE, REPEAT, REPEAT_MIRROR };

    Ref<Gradient> gradient;
    int width = 64, height = 64;
    Fill fill = FILL_LINEAR;
    // In UV units: linear runs from fill_from to fill_to; radial is centred on fill_from and
    // reaches offset 1 at the distance to fill_to.
    Vec2 fill_from{0.0f, 0.0f};
    Vec2 fill_to{1.0f, 0.0f};
    Repeat fill_repeat = REPEAT_NONE;
    bool use_hdr = false;

    GradientTexture2D() { repeat = false; }
    int get_width() const override { return width; }
    int get_height() const override { return height; }
    Ref<Image> get_image() const override;
    uint64_t _content_version() const override;

private:
    struct Key {
        int w, h, fill, rep;
        Vec2 from, to;
        bool hdr;
        std::vector<float> offsets;
        std::vector<Color> colors;
        int interp;
        bool operator==(const Key&) const = default;
    };
    Key _key() const;
    mutable Ref<Image> _image;
    mutable Key _built{};
    mutable uint64_t _builds = 0;
};

// The picture a sub-view draws into; 2D controls show it like any other texture. It lives on
// the GPU only; Renderer::capture_viewport reads it back.
class ViewportTexture : public Texture2D {
public:
    int get_width() const override { return _width; }
    int get_height() const override { return _height; }
    Ref<Image> get_image() const override { return nullptr; }
    uint64_t _content_version() const override { return _frames; }
    unsigned _gpu_id() const override { return _gl_id; }

    // Written by the renderer.
    int _width = 0, _height = 0;
    unsigned _gl_id = 0;
    uint64_t _frames = 0;
};

}  // namespace eng
