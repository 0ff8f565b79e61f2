// Texture placement for the stretch modes.
#include "engine/ui/texture_rect.h"

#include <cmath>

namespace eng {

Vec2 TextureRect::get_minimum_size() const {
    if (!texture || expand_mode == EXPAND_IGNORE_SIZE) return {0.0f, 0.0f};
    return {float(texture->get_width()), float(texture->get_height())};
}

void TextureRect::picture_rect(Rect2& rect, Rect2& uv) const {
    rect = {{0, 0}, _size};
    uv = {0, 0, 1, 1};
    if (!texture) return;
    Vec2 ts(float(texture->get_width()), float(texture->get_height()));
    // A texture without area keeps the full rect and uv, which also avoids the divisions by ts
    // below.
    if (ts.x <= 0 || ts.y <= 0) return;
    switch (stretch_mode) {
        case STRETCH_SCALE: break;
        case STRETCH_TILE: uv.size = _size / ts; break;
        case STRETCH_KEEP: rect.size = ts; break;
        case STRETCH_KEEP_CENTERED:
            // Rounded down to whole pixels: a 64 wide picture in a 101 wide control starts at 18,
            // not 18.5.
            rect = {glm::floor((_size - ts) * 0.5f), ts};
            break;
        case STRETCH_KEEP_ASPECT:
        case STRETCH_KEEP_ASPECT_CENTERED: {
            float s = std::min(_size.x / ts.x, _size.y / ts.y);
            Vec2 sz = ts * s;
            rect.size = sz;
            if (stretch_mode == STRETCH_KEEP_ASPECT_CENTERED) rect.position = (_size - sz) * 0.5f;
            break;
        }
        case STRETCH_KEEP_ASPECT_COVERED: {
            float s = std::max(_size.x / ts.x, _size.y / ts.y);
            // A 100 by 100 picture in a 200 by 100 control is scaled by 2, so shown is (1, 0.5)
            // and uv starts at y 0.25, cutting both ends equally.
            Vec2 shown = _size / (ts * s);  // fraction of the picture that fits
            uv = {(Vec2(1.0f) - shown) * 0.5f, shown};
            break;
        }
    }
    // Flipping starts at the far edge and runs backwards, so 0 to 1 becomes 1 to 0. It comes after
    // the switch to mirror whatever part the mode chose.
    if (flip_h) uv = {{uv.position.x + uv.size.x, uv.position.y}, {-uv.size.x, uv.size.y}};
    if (flip_v) uv = {{uv.position.x, uv.position.y + uv.size.y}, {uv.size.x, -uv.size.y}};
}

void TextureRect::_draw() {
    if (!texture) return;
    Rect2 r, uv;
    picture_rect(r, uv);
    _canvas.add_texture_rect(texture, r, {1, 1, 1, 1}, uv);
}

}  // namespace eng
