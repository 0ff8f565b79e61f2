// A recorded list of 2D drawing in local coordinates: coloured and textured triangles built
// from rects, circles, arcs, polylines, polygons and text, with clip rectangles. Controls
// record into one when they redraw; the canvas renderer replays it under a transform.
#pragma once

#include "engine/render/canvas_texture.h"
#include "engine/render/font.h"
#include "engine/render/texture.h"

#include <string_view>
#include <vector>

namespace eng {

struct CanvasVertex {
    Vec2 pos;
    Vec2 uv;
    Color color;
};

struct CanvasCommand {
    enum Kind { TRIANGLES, CLIP_PUSH, CLIP_POP };
    Kind kind = TRIANGLES;
    CanvasTexture* atlas = nullptr;  // a font page, else
    Ref<Texture2D> texture;          // a picture; both null: plain colour
    uint32_t first_index = 0, index_count = 0;
    Rect2 clip;  // CLIP_PUSH, local coordinates
};

enum class HAlign { LEFT, CENTER, RIGHT, FILL };

class CanvasDrawList {
public:
    void clear();
    bool empty() const { return commands.empty(); }

    // --- primitives; widths in pixels; width < 0 on lines means one hairline pixel.
    void add_triangles(const std::vector<CanvasVertex>& verts, const std::vector<uint32_t>& idx,
                       const Ref<Texture2D>& tex = nullptr);
    void add_rect(const Rect2& r, const Color& c, bool filled = true, float width = 1.0f);
    void add_texture_rect(const Ref<Texture2D>& tex, const Rect2& r, const Color& modulate = {},
                          const Rect2& uv = Rect2(0, 0, 1, 1));
    void add_circle(Vec2 center, float radius, const Color& c, int segments = 0);
    // From angle a0 to a1 (radians, y down so positive turns clockwise on screen).
    void add_arc(Vec2 center, float radius, float a0, float a1, int point_count, const Color& c, float width = 1.0f,
                 bool antialiased = false);
    void add_line(Vec2 a, Vec2 b, const Color& c, float width = 1.0f);
    void add_polyline(const std::vector<Vec2>& pts, const Color& c, float width = 1.0f, bool closed = false);
    // Convex or simple (ear-clipped) polygon; one colour or one per point.
    void add_polygon(const std::vector<Vec2>& pts, const std::vector<Color>& colors, const std::vector<Vec2>& uvs = {},
                     const Ref<Texture2D>& tex = nullptr);
    // Fanned from the centre: for convex outlines, repeated points allowed (rounded boxes).
    void add_convex_polygon(const std::vector<Vec2>& pts, const Color& c);
    // A filled ring between two point loops of the same length, each with its own colour
    // (style-box borders, anti-aliasing feathers, soft shadows).
    void add_ring(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, const Color& outer_color,
                  const Color& inner_color);

    // Text on a baseline starting at pos. Only the first `visible_chars` characters of the
    // text are drawn (-1: all), counted over the whole text.
    void add_text_line(Font& font, const TextLine& line, Vec2 pos, int size, const Color& c, int outline = 0,
                       const Color& outline_color = {0, 0, 0, 1}, int visible_chars = -1);
    void add_string(Font& font, Vec2 pos, std::string_view utf8, int size, const Color& c, int outline = 0,
                    const Color& outline_color = {0, 0, 0, 1});

    void push_clip(const Rect2& r);
    void pop_clip();

    std::vector<CanvasVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<CanvasCommand> commands;

private:
    // Appends to the last triangle command when its texture matches.
    uint32_t begin_tris(CanvasTexture* atlas, const Ref<Texture2D>& tex);
    void end_tris(size_t index_start);
    void add_glyph_quads(Font& font, const TextLine& line, Vec2 pos, int size, int outline, const Color& c,
                         int visible_chars);
};

// Triangulates a simple polygon by ear clipping; indices into pts. Empty when degenerate.
std::vector<uint32_t> triangulate_polygon(const std::vector<Vec2>& pts);

}  // namespace eng
