// Texture resources: the load cache, gradients and their lazily drawn images.
#include "engine/render/texture.h"

#include "engine/io/paths.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace eng {

namespace {
// Supplies textures from files and from gradients, each with a version number that changes when
// its pixels or sampling do. Files go through a cache keyed by the path text, so users of one path
// share one texture and its settings. A gradient texture draws its image on first request and
// again only when a snapshot of its inputs differs from the one last drawn.
std::unordered_map<std::string, Ref<ImageTexture>>& texture_cache() {
    static std::unordered_map<std::string, Ref<ImageTexture>> c;
    return c;
}
}  // namespace

Ref<ImageTexture> ImageTexture::create_from_image(const Ref<Image>& image) {
    auto t = std::make_shared<ImageTexture>();
    t->set_image(image);
    return t;
}

Ref<ImageTexture> ImageTexture::load(const std::string& path) {
    auto& cache = texture_cache();
    auto it = cache.find(path);
    // The path is compared as written, so two spellings of one file give two textures. The cache
    // holds a reference, which keeps a texture alive until clear_cache.
    if (it != cache.end()) return it->second;
    auto img = Image::load_from_file(path);
    if (!img) return nullptr;  // not cached: a file that appears later is still found
    img->generate_mipmaps();
    auto t = create_from_image(img);
    t->resource_name = path;
    cache.emplace(path, t);
    return t;
}

bool ImageTexture::exists(const std::string& path) {
    // A cached path counts as existing even if its file has since gone. Otherwise only the file's
    // presence is tested, so load can still return null for one that does not decode.
    if (texture_cache().count(path)) return true;
    fs::path p(path);
    if (p.is_relative()) {
        auto dp = data_path(path);
        if (!dp) return false;
        p = *dp;
    }
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

void ImageTexture::clear_cache() { texture_cache().clear(); }

void ImageTexture::set_image(const Ref<Image>& image) {
    _image = image;
    // Counted even when the same image is set again, which is how pixels edited in place get
    // noticed.
    ++_set_count;
}

uint64_t ImageTexture::_content_version() const {
    // The set count starts at bit 40, above the image's own version, and the sampling flags take
    // bits 62 and 63. After two set_image calls and image version 3, the part below the flags is
    // (2 << 40) ^ 3.
    return (_set_count << 40) ^ (_image ? _image->_version : 0) ^ (uint64_t(filter) << 62) ^ (uint64_t(repeat) << 63);
}

Gradient::Gradient() : offsets{0.0f, 1.0f}, colors{Color(0, 0, 0, 1), Color(1, 1, 1, 1)} {}

Gradient::Gradient(std::vector<float> o, std::vector<Color> c) : offsets(std::move(o)), colors(std::move(c)) {}

void Gradient::add_point(float offset, const Color& c) {
    // The search needs ascending offsets. A new stop goes after those with an equal offset: adding
    // 0.5 to 0 and 1 gives position 1, used for the colour as well.
    auto it = std::upper_bound(offsets.begin(), offsets.end(), offset);
    size_t i = it - offsets.begin();
    offsets.insert(it, offset);
    colors.insert(colors.begin() + std::min(i, colors.size()), c);
}

Color Gradient::sample(float t) const {
    size_t n = std::min(offsets.size(), colors.size());
    if (n == 0) return {0, 0, 0, 1};
    // Stops may be given out of order; sample over a sorted copy of the indices.
    std::vector<size_t> idx(n);
    for (size_t i = 0; i < n; ++i) idx[i] = i;
    // Stability keeps stops with equal offsets in their given order, which makes a hard edge: with
    // offsets 0, 0.5, 0.5, 1, sampling at 0.5 gives exactly the third colour.
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
    if (t <= offsets[idx[0]]) return colors[idx[0]];
    for (size_t k = 1; k < n; ++k) {
        float o0 = offsets[idx[k - 1]], o1 = offsets[idx[k]];
        if (t < o1) {
            if (interpolation_mode == GRADIENT_INTERPOLATE_CONSTANT) return colors[idx[k - 1]];
            float f = o1 > o0 ? (t - o0) / (o1 - o0) : 1.0f;
            return colors[idx[k - 1]].lerp(colors[idx[k]], f);
        }
    }
    return colors[idx[n - 1]];
}

GradientTexture2D::Key GradientTexture2D::_key() const {
    Key k{width, height, int(fill), int(fill_repeat), fill_from, fill_to, use_hdr, {}, {}, 0};
    // The stops are copied, not referenced, so edits made inside the same Gradient object show up
    // as a different key.
    if (gradient) {
        k.offsets = gradient->offsets;
        k.colors = gradient->colors;
        k.interp = int(gradient->interpolation_mode);
    }
    return k;
}

Ref<Image> GradientTexture2D::get_image() const {
    Key k = _key();
    if (_image && k == _built) return _image;
    int w = std::max(width, 1), h = std::max(height, 1);
    auto img = std::make_shared<Image>(w, h, use_hdr ? Image::FORMAT_RGBAF : Image::FORMAT_RGBA8);
    Gradient fallback;
    const Gradient& g = gradient ? *gradient : fallback;
    Vec2 d = fill_to - fill_from;
    float len2 = glm::dot(d, d), len = std::sqrt(len2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sampling at pixel centres: with width 64 the first column has u = 0.5 / 64, about
            // 0.008.
            Vec2 uv((x + 0.5f) / w, (y + 0.5f) / h);
            Vec2 p = uv - fill_from;
            float t = 0.0f;
            switch (fill) {
                case FILL_LINEAR: t = len2 > 0 ? glm::dot(p, d) / len2 : 0.0f; break;
                case FILL_RADIAL: t = len > 0 ? glm::length(p) / len : 0.0f; break;
                case FILL_SQUARE:
                    t = len > 0 ? std::max(std::fabs(p.x), std::fabs(p.y)) / std::max(std::fabs(d.x), std::fabs(d.y)) : 0.0f;
                    break;
            }
            // An offset of 1.25 becomes 0.25 when repeated and 0.75 when mirrored; -0.25 becomes
            // 0.75 and 0.25. Without repeat, sample holds the end colours.
            if (fill_repeat == REPEAT) t -= std::floor(t);
            else if (fill_repeat == REPEAT_MIRROR) {
                float m = std::fmod(std::fabs(t), 2.0f);
                t = m > 1.0f ? 2.0f - m : m;
            }
            img->set_pixel(x, y, g.sample(t));
        }
    img->generate_mipmaps();
    _image = img;
    _built = k;
    ++_builds;
    return _image;
}

uint64_t GradientTexture2D::_content_version() const {
    // Comes first because a redraw raises _builds; otherwise the version would lag behind changed
    // inputs.
    get_image();
    return (_builds << 2) ^ (uint64_t(filter) << 62) ^ (uint64_t(repeat) << 63);
}

}  // namespace eng
