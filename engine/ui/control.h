// The base of every interface element: a rectangle placed by anchors and offsets in its
// parent (or laid out by a container), with minimum sizes, a visual transform (pivot, scale,
// rotation), modulate inherited by children, mouse filter, focus, theme look-ups, custom
// drawing into a retained draw list, and the signals of the interface.
#pragma once

#include "engine/input/input_event.h"
#include "engine/render/canvas_draw_list.h"
#include "engine/render/canvas_shader.h"
#include "engine/scene/node.h"
#include "engine/ui/theme.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace eng {

class UiRoot;
class CanvasLayer;

class Control : public Node {
public:
    enum LayoutPreset {
        PRESET_TOP_LEFT,
        PRESET_TOP_RIGHT,
        PRESET_BOTTOM_LEFT,
        PRESET_BOTTOM_RIGHT,
        PRESET_CENTER_LEFT,
        PRESET_CENTER_TOP,
        PRESET_CENTER_RIGHT,
        PRESET_CENTER_BOTTOM,
        PRESET_CENTER,
        PRESET_LEFT_WIDE,
        PRESET_TOP_WIDE,
        PRESET_RIGHT_WIDE,
        PRESET_BOTTOM_WIDE,
        PRESET_VCENTER_WIDE,
        PRESET_HCENTER_WIDE,
        PRESET_FULL_RECT,
    };
    enum LayoutPresetMode { PRESET_MODE_MINSIZE, PRESET_MODE_KEEP_WIDTH, PRESET_MODE_KEEP_HEIGHT, PRESET_MODE_KEEP_SIZE };
    enum SizeFlags {
        SIZE_SHRINK_BEGIN = 0,
        SIZE_FILL = 1,
        SIZE_EXPAND = 2,
        SIZE_EXPAND_FILL = 3,
        SIZE_SHRINK_CENTER = 4,
        SIZE_SHRINK_END = 8,
    };
    // STOP takes mouse events; PASS takes them and lets them on to its parents and, when no
    // one takes them, to whatever lies beneath; IGNORE never sees them (its children may).
    enum MouseFilter { MOUSE_FILTER_STOP, MOUSE_FILTER_PASS, MOUSE_FILTER_IGNORE };
    enum FocusMode { FOCUS_NONE, FOCUS_CLICK, FOCUS_ALL };
    enum GrowDirection { GROW_DIRECTION_BEGIN, GROW_DIRECTION_END, GROW_DIRECTION_BOTH };

    Control();
    explicit Control(std::string name);
    ~Control() override;
    const char* get_class() const override { return "Control"; }

    // --- placement in the parent rect (the parent control, else the visible design screen)
    float anchor[4] = {0, 0, 0, 0};  // by Side, fractions of the parent size
    float offset[4] = {0, 0, 0, 0};  // by Side, pixels from the anchors
    GrowDirection grow_horizontal = GROW_DIRECTION_END;
    GrowDirection grow_vertical = GROW_DIRECTION_END;

    void set_anchor(Side s, float v, bool keep_offset = false);
    void set_offset(Side s, float v);
    float get_anchor(Side s) const { return anchor[s]; }
    float get_offset(Side s) const { return offset[s]; }
    // keep_offsets false moves the offsets so the control keeps its current rect.
    void set_anchors_preset(LayoutPreset p, bool keep_offsets = false);
    void set_offsets_preset(LayoutPreset p, LayoutPresetMode mode = PRESET_MODE_MINSIZE, int margin = 0);
    void set_anchors_and_offsets_preset(LayoutPreset p, LayoutPresetMode mode = PRESET_MODE_MINSIZE, int margin = 0);
    void set_grow_direction_preset(LayoutPreset p);

    void set_position(Vec2 p);
    void set_size(Vec2 s);
    void set_rect(const Rect2& r) {
        set_position(r.position);
        set_size(r.size);
    }
    void set_global_position(Vec2 p);
    Vec2 get_position() const { return _pos; }
    Vec2 get_size() const { return _size; }
    Rect2 get_rect() const { return {_pos, _size}; }
    // In design-screen pixels, through every ancestor's transform.
    Vec2 get_global_position() const;
    Rect2 get_global_rect() const;
    // Size of the rect this control is placed in.
    Vec2 get_parent_area_size() const;

    Vec2 custom_minimum_size{0.0f};
    void set_custom_minimum_size(Vec2 s);
    // What the content needs (text, children, style margins).
    virtual Vec2 get_minimum_size() const { return {0.0f, 0.0f}; }
    Vec2 get_combined_minimum_size() const;
    // Call when what get_minimum_size returns may have changed.
    void update_minimum_size();

    int size_flags_horizontal = SIZE_FILL;
    int size_flags_vertical = SIZE_FILL;
    float size_flags_stretch_ratio = 1.0f;

    // --- visual transform about the pivot; does not change layout
    Vec2 pivot_offset{0.0f};
    Vec2 scale{1.0f};
    float rotation = 0.0f;  // radians
    void set_pivot_offset(Vec2 p) { pivot_offset = p; }
    void set_scale(Vec2 s) { scale = s; }
    void set_rotation(float r) { rotation = r; }
    // Parent space <- local space.
    Transform2D get_transform() const;
    // Design screen <- local space.
    Transform2D get_global_transform() const;

    // --- colour: modulate reaches the children, self_modulate only this control's drawing
    Color modulate{1, 1, 1, 1};
    Color self_modulate{1, 1, 1, 1};
    void set_modulate(const Color& c) { modulate = c; }
    void set_self_modulate(const Color& c) { self_modulate = c; }
    // Modulate of every control ancestor and this one.
    Color get_modulate_in_tree() const;

    // --- visibility
    void set_visible(bool v);
    bool is_visible() const { return _visible; }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    // Visible, with every control ancestor and the canvas layer visible too.
    bool is_visible_in_tree() const;

    MouseFilter mouse_filter = MOUSE_FILTER_STOP;
    FocusMode focus_mode = FOCUS_NONE;
    std::string tooltip_text;
    bool clip_contents = false;
    // Drawn with this shader; null for the plain canvas shader.
    Ref<CanvasMaterial> material;

    void set_mouse_filter(MouseFilter f) { mouse_filter = f; }
    void set_focus_mode(FocusMode m) { focus_mode = m; }
    void set_tooltip_text(const std::string& t) { tooltip_text = t; }
    void set_clip_contents(bool c) {
        clip_contents = c;
        queue_redraw();
    }

    // --- theme (set through set_theme, which tells the look-ups kept by labels)
    Ref<Theme> theme;
    void set_theme(Ref<Theme> t);
    void add_theme_font_override(const std::string& name, Ref<Font> f);
    void add_theme_font_size_override(const std::string& name, int s);
    void add_theme_color_override(const std::string& name, const Color& c);
    void add_theme_constant_override(const std::string& name, int v);
    void add_theme_stylebox_override(const std::string& name, Ref<StyleBox> s);
    void add_theme_icon_override(const std::string& name, Ref<Texture2D> t);
    void remove_theme_color_override(const std::string& name);
    // Own overrides, then the themes of ancestors for each of this control's theme types,
    // then the default theme. Fonts and sizes end at the themes' defaults.
    Ref<Font> get_theme_font(const std::string& name = "font", const std::string& type = {}) const;
    int get_theme_font_size(const std::string& name = "font_size", const std::string& type = {}) const;
    Color get_theme_color(const std::string& name, const std::string& type = {}) const;
    int get_theme_constant(const std::string& name, const std::string& type = {}) const;
    Ref<StyleBox> get_theme_stylebox(const std::string& name, const std::string& type = {}) const;
    Ref<Texture2D> get_theme_icon(const std::string& name, const std::string& type = {}) const;
    bool has_theme_color_override(const std::string& name) const { return _color_ovr.count(name) > 0; }
    // Type names looked up in themes, most specific first ("CheckButton", "Button").
    virtual const std::vector<std::string>& theme_types() const {
        static const std::vector<std::string> types{"Control"};
        return types;
    }

    // --- focus (single owner per tree)
    void grab_focus();
    void release_focus();
    bool has_focus() const;
    // Whether focus may land here now: a focus mode, in the tree, and not disabled.
    virtual bool can_take_focus() const;

    // --- custom drawing: _draw runs when the control is redrawn and records into _canvas
    virtual void _draw() {}
    void queue_redraw();
    void draw_rect(const Rect2& r, const Color& c, bool filled = true, float width = -1.0f);
    void draw_circle(Vec2 center, float radius, const Color& c);
    void draw_arc(Vec2 center, float radius, float start_angle, float end_angle, int point_count, const Color& c,
                  float width = -1.0f, bool antialiased = false);
    void draw_line(Vec2 from, Vec2 to, const Color& c, float width = -1.0f);
    void draw_polyline(const std::vector<Vec2>& points, const Color& c, float width = -1.0f);
    void draw_polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors,
                      const std::vector<Vec2>& uvs = {}, const Ref<Texture2D>& texture = nullptr);
    void draw_colored_polygon(const std::vector<Vec2>& points, const Color& c);
    void draw_style_box(const Ref<StyleBox>& style, const Rect2& r);
    void draw_texture_rect(const Ref<Texture2D>& tex, const Rect2& r, bool tile = false, const Color& modulate = {});
    // Text on a baseline at pos; width > 0 aligns it within that width.
    void draw_string(const Ref<Font>& font, Vec2 pos, const std::string& text, HAlign align = HAlign::LEFT,
                     float width = -1.0f, int font_size = 16, const Color& c = {}, int outline_size = 0,
                     const Color& outline_color = {0, 0, 0, 1});

    // --- input
    virtual void _gui_input(const InputEvent& ev) { (void)ev; }
    // Inside _gui_input: the event is used up here.
    void accept_event();
    virtual bool _has_point(Vec2 local) const { return Rect2({0, 0}, _size).has_point(local); }

    // --- signals
    Signal<> resized;
    Signal<> minimum_size_changed;
    Signal<> visibility_changed;
    Signal<> focus_entered;
    Signal<> focus_exited;
    Signal<> mouse_entered;
    Signal<> mouse_exited;
    Signal<const InputEvent&> gui_input;

    // --- tree helpers
    Control* get_parent_control() const;
    // A cheap cast for the walks that run every frame.
    static const Control* as_control(const Node* n) { return n && n->_is_control ? static_cast<const Control*>(n) : nullptr; }
    static Control* as_control(Node* n) { return n && n->_is_control ? static_cast<Control*>(n) : nullptr; }
    // The nearest canvas layer above, or null for the default canvas.
    CanvasLayer* get_canvas_layer() const;
    UiRoot* get_ui() const;
    // The rect of the visible design screen (1920 x 1080 expanded to the window's aspect).
    Rect2 get_viewport_rect() const;
    bool is_hovered() const;

    void _enter_tree() override;
    void _exit_tree() override;

    // --- engine side (public for the root, containers and tests)
    // Places the control in its parent's area by anchors and offsets, keeping the minimum size.
    void _apply_anchors(Vec2 parent_size);
    // Containers place children here; offsets follow so the rect stays where it was put.
    void _set_layout_rect(const Rect2& r);
    // Lays out children (containers sort theirs first) and recurses.
    virtual void _layout_children();
    virtual bool _is_container() const { return false; }
    // Containers that give a scroll offset to their children.
    virtual void _on_focus_descendant(Control*) {}
    void _redraw_if_needed();
    void _call_gui_input(const InputEvent& local_ev);

    // Any minimum size may have changed: every cached one is computed again.
    static void _invalidate_minimum_sizes();
    // Counts size changes, so a layout pass knows whether another round is needed.
    static uint64_t _resize_count;

    Vec2 _pos{0.0f}, _size{0.0f};
    bool _visible = true;
    bool _dirty = true;  // draw list needs a rebuild
    bool _accepted = false;
    bool _hovered = false;
    CanvasDrawList _canvas;
    mutable Vec2 _min_cache{0.0f};
    mutable uint64_t _min_gen = 0;
    std::map<std::string, Ref<Font>> _font_ovr;
    std::map<std::string, int> _size_ovr;
    std::map<std::string, Color> _color_ovr;
    std::map<std::string, int> _const_ovr;
    std::map<std::string, Ref<StyleBox>> _style_ovr;
    std::map<std::string, Ref<Texture2D>> _icon_ovr;

protected:
    void _size_changed(Vec2 old_size);
    // The theme types a look-up tries: the given one, else this control's own.
    void _types_for(const std::string& type, const std::string*& types, size_t& count) const;
    template <class T, class F>
    T theme_lookup(const std::string& name, const std::string& type, const std::map<std::string, T>& own, F find,
                   const T& def) const;
};

}  // namespace eng
