// Geometry for the 2D primitives: everything becomes indexed triangles with a texture.
#include "engine/render/canvas_draw_list.h"

#include <cmath>

namespace eng {

namespace {
// Used for full-turn tests and for spacing points around circles, in radians.
constexpr float kPi = 3.14159265358979f;
// Twice the signed area of the triangle spanned by a and b. With y down it is positive when b lies
// clockwise of a on screen: (1,0) and (0,1) give 1.
float cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
}  // namespace

// The three vectors must be emptied together, since commands hold ranges into indices and indices
// point into vertices. Their capacity stays, so recording again seldom allocates.
void CanvasDrawList::clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
}

// Opens or extends a triangle command and returns the index its first new vertex will have. Only
// the last command is considered, so a clip command in between forces a new one and no triangle
// moves across a clip edge. Two plain rects in a row share one command: the second gets base 4 and
// the command ends with 12 indices.
uint32_t CanvasDrawList::begin_tris(CanvasTexture* atlas, const Ref<Texture2D>& tex) {
    if (commands.empty() || commands.back().kind != CanvasCommand::TRIANGLES || commands.back().atlas != atlas ||
        commands.back().texture != tex) {
        CanvasCommand c;
        c.kind = CanvasCommand::TRIANGLES;
        c.atlas = atlas;
        c.texture = tex;
        c.first_index = uint32_t(indices.size());
        commands.push_back(std::move(c));
    }
    return uint32_t(vertices.size());
}

// Credits the last command with every index added since index_start. Callers read indices.size()
// after begin_tris and push no command before this call, so a command's indices stay one unbroken
// run.
void CanvasDrawList::end_tris(size_t index_start) { commands.back().index_count += uint32_t(indices.size() - index_start); }

// The caller's indices count from 0 within verts and are shifted by base here. Either input being
// empty leaves the list untouched.
void CanvasDrawList::add_triangles(const std::vector<CanvasVertex>& verts, const std::vector<uint32_t>& idx,
                                   const Ref<Texture2D>& tex) {
    if (verts.empty() || idx.empty()) return;
    uint32_t base = begin_tris(nullptr, tex);
    size_t is = indices.size();
    vertices.insert(vertices.end(), verts.begin(), verts.end());
    for (uint32_t i : idx) indices.push_back(base + i);
    end_tris(is);
}

void CanvasDrawList::add_rect(const Rect2& r, const Color& c, bool filled, float width) {
    if (!filled) {
        float w = width < 0 ? 1.0f : width;
        // Four bands inside the rectangle's edge, so an outline never grows past it.
        Vec2 p = r.position, e = r.end();
        // The side bands run between the top and bottom ones, so a translucent outline is not
        // blended twice at the corners. A 100 by 50 rect with w = 2 gives two 100 by 2 bands and
        // two 2 by 46 bands.
        add_rect({p, {r.size.x, w}}, c);
        add_rect({{p.x, e.y - w}, {r.size.x, w}}, c);
        add_rect({{p.x, p.y + w}, {w, r.size.y - 2 * w}}, c);
        add_rect({{e.x - w, p.y + w}, {w, r.size.y - 2 * w}}, c);
        return;
    }
    // Also drops outline bands that came out empty, such as the sides of a rect exactly 2 * w
    // high.
    if (r.size.x <= 0 || r.size.y <= 0) return;
    // No atlas and no texture means plain colour; the renderer then binds its white texture, so
    // the uv values have no effect there.
    uint32_t b = begin_tris(nullptr, nullptr);
    size_t is = indices.size();
    Vec2 p = r.position, e = r.end();
    vertices.push_back({p, {0, 0}, c});
    vertices.push_back({{e.x, p.y}, {1, 0}, c});
    vertices.push_back({e, {1, 1}, c});
    vertices.push_back({{p.x, e.y}, {0, 1}, c});
    // Corners go top left, top right, bottom right, bottom left; the two triangles share the
    // diagonal from corner 0 to corner 2.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(b + i);
    end_tris(is);
}

void CanvasDrawList::add_texture_rect(const Ref<Texture2D>& tex, const Rect2& r, const Color& modulate,
                                      const Rect2& uv) {
    // A missing picture draws nothing, instead of falling back to a plain rectangle in the
    // modulate colour.
    if (!tex) return;
    uint32_t b = begin_tris(nullptr, tex);
    size_t is = indices.size();
    Vec2 p = r.position, e = r.end(), u0 = uv.position, u1 = uv.end();
    vertices.push_back({p, u0, modulate});
    vertices.push_back({{e.x, p.y}, {u1.x, u0.y}, modulate});
    vertices.push_back({e, u1, modulate});
    vertices.push_back({{p.x, e.y}, {u0.x, u1.y}, modulate});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(b + i);
    end_tris(is);
}

void CanvasDrawList::add_circle(Vec2 center, float radius, const Color& c, int segments) {
    if (radius <= 0) return;
    // About one segment for each half pixel of radius, within limits: radius 5 gives 10, raised to
    // 24; radius 40 gives 80; radius 100 gives 200, cut to 128.
    if (segments <= 0) segments = std::clamp(int(radius * 2.0f), 24, 128);
    uint32_t b = begin_tris(nullptr, nullptr);
    size_t is = indices.size();
    vertices.push_back({center, {0.5f, 0.5f}, c});
    for (int i = 0; i < segments; ++i) {
        float a = 2 * kPi * float(i) / float(segments);
        vertices.push_back({center + Vec2(std::cos(a), std::sin(a)) * radius, {0.5f, 0.5f}, c});
    }
    // A fan around vertex b. The modulo leads the last triangle back to the first rim vertex, so
    // the rim closes without a duplicate: 24 segments need 25 vertices and 72 indices.
    for (int i = 0; i < segments; ++i) {
        indices.push_back(b);
        indices.push_back(b + 1 + uint32_t(i));
        indices.push_back(b + 1 + uint32_t((i + 1) % segments));
    }
    end_tris(is);
}

void CanvasDrawList::add_arc(Vec2 center, float radius, float a0, float a1, int point_count, const Color& c,
                             float width, bool antialiased) {
    (void)antialiased;
    // Roughly one point for every 4 pixels of arc. Radius 20 over half a turn is 62.8 pixels, so
    // 15 + 2 = 17 points. The minimum of 2 also keeps the division by point_count - 1 below from
    // being by zero.
    if (point_count < 2) point_count = std::max(2, int(std::fabs(a1 - a0) * radius / 4.0f) + 2);
    std::vector<Vec2> pts;
    pts.reserve(point_count);
    for (int i = 0; i < point_count; ++i) {
        float a = a0 + (a1 - a0) * float(i) / float(point_count - 1);
        pts.push_back(center + Vec2(std::cos(a), std::sin(a)) * radius);
    }
    // After a full turn the last point falls on the first. It is dropped and the polyline closed
    // instead, so the seam gets a proper join. The small tolerance absorbs rounding in the
    // caller's angles.
    bool full = std::fabs(a1 - a0) >= 2 * kPi - 1e-4f;
    if (full) pts.pop_back();
    add_polyline(pts, c, width, full);
}

void CanvasDrawList::add_line(Vec2 a, Vec2 b, const Color& c, float width) { add_polyline({a, b}, c, width, false); }

// Turns the path into a strip with two vertices per point, one on either side, and a quad per
// segment. Neighbouring segments share the vertices at their join, so a translucent line has no
// overlap there.
void CanvasDrawList::add_polyline(const std::vector<Vec2>& pts_in, const Color& c, float width, bool closed) {
    // Points closer than 1e-4 to the one before are skipped, because normalising a zero-length
    // segment would give NaN positions.
    std::vector<Vec2> pts;
    for (Vec2 p : pts_in)
        if (pts.empty() || glm::length(p - pts.back()) > 1e-4f) pts.push_back(p);
    // A closed path may repeat its first point at the end. The wrap-around segment would then have
    // no length, so the repeat goes.
    if (closed && pts.size() > 2 && glm::length(pts.front() - pts.back()) <= 1e-4f) pts.pop_back();
    size_t n = pts.size();
    if (n < 2) return;
    float hw = (width < 0 ? 1.0f : width) * 0.5f;
    // Mitred joins, the mitre clamped so sharp turns do not spike.
    auto normal = [](Vec2 a, Vec2 b) {
        Vec2 d = glm::normalize(b - a);
        return Vec2(-d.y, d.x);
    };
    uint32_t base = begin_tris(nullptr, nullptr);
    size_t is = indices.size();
    for (size_t i = 0; i < n; ++i) {
        bool has_prev = closed || i > 0, has_next = closed || i + 1 < n;
        Vec2 p = pts[i];
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0; there it
        // yields n - 1, the last point of a closed path.
        Vec2 nprev = has_prev ? normal(pts[(i + n - 1) % n], p) : Vec2(0);
        Vec2 nnext = has_next ? normal(p, pts[(i + 1) % n]) : Vec2(0);
        Vec2 m;
        float len = hw;
        if (!has_prev) m = nnext;
        else if (!has_next) m = nprev;
        else {
            m = nprev + nnext;
            float ml = glm::length(m);
            // When the path doubles straight back the two normals cancel and have no direction to
            // normalise, so the next segment's normal is used.
            m = ml > 1e-5f ? m / ml : nnext;
            // The cosine of half the turn angle. Dividing by it keeps the line's width constant
            // through the bend: a right angle gives 0.707, so a half width of 1 reaches 1.41 at
            // the corner. The floor of 0.25 limits the reach to 4 half widths.
            float cosh = glm::dot(m, nnext);
            len = hw / std::max(cosh, 0.25f);
        }
        vertices.push_back({p + m * len, {0, 0}, c});
        vertices.push_back({p - m * len, {0, 1}, c});
    }
    size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        // Point i owns vertices 2i and 2i + 1. The modulo matters only for the closing segment of
        // a closed path, which joins the last pair to the first.
        uint32_t a = base + uint32_t(2 * i), b = base + uint32_t(2 * ((i + 1) % n));
        for (uint32_t k : {a, a + 1, b + 1, a, b + 1, b}) indices.push_back(k);
    }
    end_tris(is);
}

// Cuts off one convex corner at a time until a triangle is left. Accepts either winding and keeps
// it in the output; n points give at most n - 2 triangles.
std::vector<uint32_t> triangulate_polygon(const std::vector<Vec2>& pts) {
    size_t n = pts.size();
    std::vector<uint32_t> out;
    if (n < 3) return out;
    // The shoelace sum, twice the signed area. Its sign gives the winding, and multiplying each
    // turn by it makes convex corners positive either way round. A unit square sums to 2 or -2.
    float area = 0;
    for (size_t i = 0; i < n; ++i) area += cross2(pts[i], pts[(i + 1) % n]);
    if (std::fabs(area) < 1e-8f) return out;
    float sign = area > 0 ? 1.0f : -1.0f;
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint32_t(i);
    // Tests that the point is not on different sides of the three edges, whatever the winding. A
    // point exactly on an edge counts as inside.
    auto inside = [](Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
        float d1 = cross2(b - a, p - a), d2 = cross2(c - b, p - b), d3 = cross2(a - c, p - c);
        bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        return !(neg && pos);
    };
    // Each round removes one point or leaves the loop, so this limit is only a second stop.
    size_t guard = 0;
    while (v.size() > 3 && guard++ < n * n) {
        bool clipped = false;
        for (size_t i = 0; i < v.size(); ++i) {
            uint32_t a = v[(i + v.size() - 1) % v.size()], b = v[i], c = v[(i + 1) % v.size()];
            float turn = cross2(pts[b] - pts[a], pts[c] - pts[b]) * sign;
            // The dot product tells a straight run from a spike that folds back on itself: both
            // have a turn near zero, but a fold has a negative dot and is kept. A repeated point
            // gives zero for both and is dropped.
            if (std::fabs(turn) <= 1e-6f && glm::dot(pts[b] - pts[a], pts[c] - pts[b]) >= 0.0f) {
                // A repeated or straight-through point covers nothing: drop it.
                v.erase(v.begin() + long(i));
                clipped = true;
                break;
            }
            if (turn <= 0) continue;  // reflex
            bool ear = true;
            // Vertices at the same position as a corner are passed over as well. The
            // edge-inclusive test would count them as inside and block the ear, as where an
            // outline touches itself.
            for (uint32_t k : v)
                if (k != a && k != b && k != c && pts[k] != pts[a] && pts[k] != pts[b] && pts[k] != pts[c] &&
                    inside(pts[k], pts[a], pts[b], pts[c])) {
                    ear = false;
                    break;
                }
            if (!ear) continue;
            out.insert(out.end(), {a, b, c});
            v.erase(v.begin() + long(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // self-intersecting: draw what we have
    }
    // The last three points form the final triangle, and a three-point input comes straight here.
    // After an early stop more than three remain and only the ears already cut are returned.
    if (v.size() == 3) out.insert(out.end(), {v[0], v[1], v[2]});
    return out;
}

void CanvasDrawList::add_polygon(const std::vector<Vec2>& pts, const std::vector<Color>& colors,
                                 const std::vector<Vec2>& uvs, const Ref<Texture2D>& tex) {
    if (pts.size() < 3 || colors.empty()) return;
    // Triangulated before begin_tris, so a degenerate polygon leaves no empty command behind.
    std::vector<uint32_t> idx = triangulate_polygon(pts);
    if (idx.empty()) return;
    uint32_t b = begin_tris(nullptr, tex);
    size_t is = indices.size();
    for (size_t i = 0; i < pts.size(); ++i)
        vertices.push_back({pts[i], i < uvs.size() ? uvs[i] : Vec2(0), colors.size() == pts.size() ? colors[i] : colors[0]});
    // All points are stored, even those the triangulation dropped, because its indices refer to
    // positions in pts.
    for (uint32_t i : idx) indices.push_back(b + i);
    end_tris(is);
}

void CanvasDrawList::add_convex_polygon(const std::vector<Vec2>& pts, const Color& c) {
    if (pts.size() < 3) return;
    uint32_t b = begin_tris(nullptr, nullptr);
    size_t is = indices.size();
    // The mean of the points lies within any convex outline, so the fan covers it without folding
    // over. Repeated points only add triangles of no area.
    Vec2 centre(0.0f);
    for (Vec2 p : pts) centre += p;
    centre /= float(pts.size());
    vertices.push_back({centre, {0, 0}, c});
    for (Vec2 p : pts) vertices.push_back({p, {0, 0}, c});
    uint32_t n = uint32_t(pts.size());
    for (uint32_t i = 0; i < n; ++i) indices.insert(indices.end(), {b, b + 1 + i, b + 1 + (i + 1) % n});
    end_tris(is);
}

void CanvasDrawList::add_ring(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, const Color& oc,
                              const Color& ic) {
    size_t n = outer.size();
    if (n < 3 || inner.size() != n) return;
    uint32_t b = begin_tris(nullptr, nullptr);
    size_t is = indices.size();
    // The loops are interleaved: outer point i becomes vertex 2i and inner point i vertex 2i + 1.
    // The two colours blend across the band, so an inner or outer alpha of 0 gives a soft edge.
    for (size_t i = 0; i < n; ++i) {
        vertices.push_back({outer[i], {0, 0}, oc});
        vertices.push_back({inner[i], {0, 0}, ic});
    }
    for (size_t i = 0; i < n; ++i) {
        uint32_t a = b + uint32_t(2 * i), c = b + uint32_t(2 * ((i + 1) % n));
        for (uint32_t k : {a, a + 1, c + 1, a, c + 1, c}) indices.push_back(k);
    }
    end_tris(is);
}

void CanvasDrawList::add_glyph_quads(Font& font, const TextLine& line, Vec2 pos, int size, int outline, const Color& c,
                                     int visible_chars) {
    for (const ShapedGlyph& sg : line.glyphs) {
        // Stopping at the first hidden glyph relies on the glyphs being in rising char_index
        // order.
        if (visible_chars >= 0 && sg.char_index >= visible_chars) break;
        // The outline glyph is fetched anew, but its place comes from the shaped fill glyph, so
        // both passes line up.
        const Glyph& g = outline > 0 ? font.get_glyph(sg.glyph->codepoint, size, outline) : *sg.glyph;
        // A glyph without a page has nothing to draw. The others name their page as the atlas, so
        // a line spread over two pages splits into several commands.
        if (!g.page) continue;
        uint32_t b = begin_tris(g.page, nullptr);
        size_t is = indices.size();
        // Whole pixels keep small text crisp.
        Vec2 p = glm::floor(pos + Vec2(sg.x, 0.0f) + 0.5f) + g.offset, e = p + g.size;
        vertices.push_back({p, g.uv0, c});
        vertices.push_back({{e.x, p.y}, {g.uv1.x, g.uv0.y}, c});
        vertices.push_back({e, g.uv1, c});
        vertices.push_back({{p.x, e.y}, {g.uv0.x, g.uv1.y}, c});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(b + i);
        end_tris(is);
    }
}

void CanvasDrawList::add_text_line(Font& font, const TextLine& line, Vec2 pos, int size, const Color& c, int outline,
                                   const Color& outline_color, int visible_chars) {
    // Every outline first, so a letter's outline never covers its neighbour's fill.
    if (outline > 0 && outline_color.a > 0) add_glyph_quads(font, line, pos, size, outline, outline_color, visible_chars);
    add_glyph_quads(font, line, pos, size, 0, c, visible_chars);
}

// Shapes the text on every call. To draw the same text repeatedly, keep the shaped line and use
// add_text_line.
void CanvasDrawList::add_string(Font& font, Vec2 pos, std::string_view utf8, int size, const Color& c, int outline,
                                const Color& outline_color) {
    TextLine line = font.shape_line(utf8_decode(utf8), size);
    add_text_line(font, line, pos, size, c, outline, outline_color);
}

// Only recorded here; nesting and intersection are worked out at replay. The command also ends the
// current run of triangles.
void CanvasDrawList::push_clip(const Rect2& r) {
    CanvasCommand c;
    c.kind = CanvasCommand::CLIP_PUSH;
    c.clip = r;
    commands.push_back(c);
}

// On replay a pop without a push in the same list is ignored, and a push left open is closed at
// the end of the list.
void CanvasDrawList::pop_clip() {
    CanvasCommand c;
    c.kind = CanvasCommand::CLIP_POP;
    commands.push_back(c);
}

}  // namespace eng
