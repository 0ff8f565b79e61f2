// Label3D: lays the text out with the shared Font atlases into a quad mesh (one surface per
// atlas page, outline surfaces first) and keeps unshaded materials in step with the node.
#include "engine/render/label_3d.h"

#include "engine/render/camera_3d.h"
#include "engine/render/font.h"
#include "engine/render/mesh.h"

#include <map>

namespace eng {

namespace {
// An atlas page seen as a texture by the 3D materials (the page uploads itself).
class FontPageTexture : public Texture2D {
public:
    // Shares ownership of the page, so it outlives the font's own list for as long as a material
    // uses this texture. Size, version and GPU id are read from the page on each call, which lets
    // later changes to the page show through.
    explicit FontPageTexture(Ref<FontAtlasPage> p) : page(std::move(p)) {}
    int get_width() const override { return page->width; }
    int get_height() const override { return page->height; }
    Ref<Image> get_image() const override { return nullptr; }
    uint64_t _content_version() const override { return page->version; }
    unsigned _gpu_id() const override { return page->gl_texture(); }
    Ref<FontAtlasPage> page;
};
}  // namespace

struct Label3DCache {
    // Holds the inputs that decide the geometry. Colours, billboard mode, depth test and
    // priorities are left out because label3d_prepare writes them to the materials on each call; a
    // new property that moves vertices must be added here. The font is compared by address and not
    // owned.
    struct Key {
        std::string text;
        const Font* font;
        int size, outline, wrap, halign, valign;
        float width, spacing, pixel;
        Vec2 offset;
        bool operator==(const Key&) const = default;
    } key{};
    // Tells a cache that was never filled from one whose label happens to match the default key.
    bool built = false;
    Ref<ArrayMesh> mesh;
    AABB aabb;
    struct Surf {
        Ref<StandardMaterial3D> mat;
        bool outline;
    };
    std::vector<Surf> surfs;
};

static Ref<Font> label_font(const Label3D& l) { return l.font ? l.font : Font::get_default(); }

// Returns at once when the key is unchanged, otherwise lays out the text and replaces mesh,
// materials and bounds together.
static void build_label(Label3D& l, Label3DCache& c) {
    Ref<Font> font = label_font(l);
    Label3DCache::Key k{l.text, font.get(), l.font_size, l.outline_size, int(l.autowrap_mode), int(l.horizontal_alignment),
                        int(l.vertical_alignment), l.width, l.line_spacing, l.pixel_size, l.offset};
    if (c.built && k == c.key) return;
    // Stored before the early return below, so an empty label also counts as built and keeps a
    // valid mesh without surfaces.
    c.key = k;
    c.built = true;
    c.mesh = std::make_shared<ArrayMesh>();
    c.surfs.clear();
    c.aabb = {};
    if (!font || l.text.empty()) return;
    int size = std::max(l.font_size, 1);
    TextWrap wrap = l.autowrap_mode == Label3D::AUTOWRAP_OFF ? TextWrap::OFF
                    : l.autowrap_mode == Label3D::AUTOWRAP_ARBITRARY ? TextWrap::ARBITRARY
                    : l.autowrap_mode == Label3D::AUTOWRAP_WORD ? TextWrap::WORD : TextWrap::WORD_SMART;
    std::u32string text = utf8_decode(l.text);
    auto lines = font->layout_lines(text, size, l.autowrap_mode == Label3D::AUTOWRAP_OFF ? 0.0f : l.width, wrap);
    float asc = font->get_ascent(size), line_h = font->get_height(size) + l.line_spacing;
    // Spacing counts only between lines: three lines of height 40 with spacing 5 make 3 * 45 - 5 =
    // 130, so centring starts at -65.
    float total_h = line_h * lines.size() - l.line_spacing;
    float top = 0.0f;  // y of the first line's top, in pixels with y down
    if (l.vertical_alignment == Label3D::VERTICAL_ALIGNMENT_CENTER) top = -total_h * 0.5f;
    else if (l.vertical_alignment == Label3D::VERTICAL_ALIGNMENT_BOTTOM) top = -total_h;

    // Quads per (page, outline) so each surface has one texture.
    std::map<std::pair<FontAtlasPage*, bool>, std::pair<SurfaceArrays, Ref<FontAtlasPage>>> groups;
    bool any = false;
    Vec3 lo(0.0f), hi(0.0f);
    auto add_quad = [&](const Glyph& g, float pen_x, float base_y, bool outline) {
        // Glyphs without a page or area, as a space may be, add no quad; the pen positions come
        // from the layout and are unaffected.
        if (!g.page || g.size.x <= 0 || g.size.y <= 0) return;
        auto& [arr, page] = groups[{g.page, outline}];
        if (!page) {
            // The glyph carries a raw page pointer, so the font's list is searched once per group
            // for the owning Ref that the texture will hold.
            for (auto& pg : font->pages(size, outline ? l.outline_size : 0))
                if (pg.get() == g.page) page = pg;
            if (!page) return;
        }
        // Layout runs y down while the label's offset is y up, hence the subtraction. An offset.y
        // of 10 at pixel_size 0.005 raises the text by 0.05 m once y is negated below.
        float x0 = pen_x + g.offset.x + l.offset.x, y0 = base_y + g.offset.y - l.offset.y;
        float x1 = x0 + g.size.x, y1 = y0 + g.size.y;
        float ps = l.pixel_size;
        Vec3 p00(x0 * ps, -y0 * ps, 0), p10(x1 * ps, -y0 * ps, 0), p01(x0 * ps, -y1 * ps, 0), p11(x1 * ps, -y1 * ps, 0);
        // Outlines sit a hair behind the fill so depth never hides the fill.
        if (outline) p00.z = p10.z = p01.z = p11.z = -0.0005f;
        // Index of this quad's first vertex within its group: the second quad starts at 4 and uses
        // triangles 4, 7, 6 and 4, 6, 5.
        uint32_t b = (uint32_t)arr.vertices.size();
        arr.vertices.insert(arr.vertices.end(), {p00, p10, p11, p01});
        arr.normals.insert(arr.normals.end(), 4, Vec3(0, 0, 1));
        arr.uvs.insert(arr.uvs.end(), {Vec2(g.uv0.x, g.uv0.y), Vec2(g.uv1.x, g.uv0.y), Vec2(g.uv1.x, g.uv1.y), Vec2(g.uv0.x, g.uv1.y)});
        arr.indices.insert(arr.indices.end(), {b, b + 3, b + 2, b, b + 2, b + 1});
        // The quad is axis-aligned, so two opposite corners give its bounds. The first point
        // replaces lo and hi, which keeps the origin out of the box unless text reaches it.
        for (const Vec3& p : {p00, p11}) {
            lo = any ? glm::min(lo, p) : p;
            hi = any ? glm::max(hi, p) : p;
            any = true;
        }
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        float lx = 0.0f;
        if (l.horizontal_alignment == Label3D::HORIZONTAL_ALIGNMENT_CENTER) lx = -line.width * 0.5f;
        else if (l.horizontal_alignment == Label3D::HORIZONTAL_ALIGNMENT_RIGHT) lx = -line.width;
        float base = top + line_h * i + asc;
        for (const ShapedGlyph& sg : line.glyphs) {
            if (!sg.glyph) continue;
            // The outline is a separate glyph image with its own offset and size, placed at the
            // same pen position and baseline as the fill.
            if (l.outline_size > 0) add_quad(font->get_glyph(sg.glyph->codepoint, size, l.outline_size), lx + sg.x, base, true);
            add_quad(*sg.glyph, lx + sg.x, base, false);
        }
    }
    // Outline surfaces first.
    for (int pass = 1; pass >= 0; --pass)
        for (auto& [key, val] : groups) {
            if (key.second != bool(pass)) continue;
            auto mat = std::make_shared<StandardMaterial3D>();
            mat->albedo_texture = std::make_shared<FontPageTexture>(val.second);
            c.mesh->add_surface_from_arrays(std::move(val.first), mat);
            // Keeps the same material that was handed to the mesh, with its outline flag, so
            // label3d_prepare can restyle it without a rebuild.
            c.surfs.push_back({mat, key.second});
        }
    if (any) c.aabb = AABB(lo, hi - lo);
}

AABB Label3D::get_aabb() const {
    // The cache is filled on demand, so bounds are available before the first draw;
    // label3d_prepare then reuses the same layout.
    auto* self = const_cast<Label3D*>(this);
    if (!self->_cache) self->_cache = std::make_shared<Label3DCache>();
    build_label(*self, *self->_cache);
    return _cache->aabb;
}

// Called by the renderer each frame the label is drawn.
void label3d_prepare(Label3D& l, const Camera3D* cam, Vec2 viewport, Transform3D& xf, Ref<Mesh>& out_mesh) {
    (void)viewport;
    if (!l._cache) l._cache = std::make_shared<Label3DCache>();
    Label3DCache& c = *l._cache;
    build_label(l, c);
    out_mesh = c.mesh;
    // Rewritten on every call, so a change of colour or mode shows at once without a new layout.
    for (auto& s : c.surfs) {
        StandardMaterial3D& m = *s.mat;
        m.albedo_color = s.outline ? l.outline_modulate : l.modulate;
        m.shading_mode = l.shaded ? StandardMaterial3D::SHADING_MODE_PER_PIXEL : StandardMaterial3D::SHADING_MODE_UNSHADED;
        m.transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
        m.cull_mode = l.double_sided ? StandardMaterial3D::CULL_DISABLED : StandardMaterial3D::CULL_BACK;
        m.no_depth_test = l.no_depth_test;
        m.billboard_mode = l.billboard;
        m.render_priority = s.outline ? l.outline_render_priority : l.render_priority;
        m.cast_shadows = false;
        m.disable_receive_shadows = true;
    }
    if (l.fixed_size && cam) {
        Transform3D ct = cam->get_global_transform();
        Vec3 fwd = -glm::normalize(ct.basis[2]);
        // Uses depth along the view direction, not straight distance: a label 10 m ahead and 3 m
        // to the side is scaled by 10. The floor of 0.01 keeps the scale positive for labels at or
        // behind the camera.
        float depth = std::max(glm::dot(xf.origin - ct.origin, fwd), 0.01f);
        xf.basis = xf.basis * depth;
    }
}

}  // namespace eng
