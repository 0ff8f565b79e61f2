// Control: anchors and offsets, minimum sizes, transforms, visibility, theme look-ups,
// focus and the drawing helpers.
#include "engine/ui/control.h"

#include "engine/ui/canvas_layer.h"
#include "engine/ui/ui_root.h"

#include <cmath>

namespace eng {

namespace {
// Bumped whenever any minimum size may have changed; cached minimum sizes older than it are
// computed again.
uint64_t g_min_gen = 1;

// How a preset treats one axis: held at the start, centre or end, or stretched across. Each preset
// splits into a horizontal and a vertical kind, so anchors, offsets and grow directions are worked
// out one axis at a time.
enum Kind { K_BEGIN, K_CENTER, K_END, K_WIDE };
void preset_kinds(Control::LayoutPreset p, Kind& h, Kind& v) {
    // Indexed by the LayoutPreset value, horizontal kind first, so the rows must keep the order of
    // that enum: PRESET_CENTER_RIGHT is 6, and row 6 is {K_END, K_CENTER}.
    static const Kind table[16][2] = {
        {K_BEGIN, K_BEGIN}, {K_END, K_BEGIN},   {K_BEGIN, K_END},    {K_END, K_END},
        {K_BEGIN, K_CENTER}, {K_CENTER, K_BEGIN}, {K_END, K_CENTER}, {K_CENTER, K_END},
        {K_CENTER, K_CENTER}, {K_BEGIN, K_WIDE}, {K_WIDE, K_BEGIN},  {K_END, K_WIDE},
        {K_WIDE, K_END},    {K_WIDE, K_CENTER}, {K_CENTER, K_WIDE}, {K_WIDE, K_WIDE},
    };
    h = table[p][0];
    v = table[p][1];
}
void kind_anchors(Kind k, float& a0, float& a1) {
    switch (k) {
        case K_BEGIN: a0 = a1 = 0.0f; break;
        case K_CENTER: a0 = a1 = 0.5f; break;
        case K_END: a0 = a1 = 1.0f; break;
        case K_WIDE: a0 = 0.0f, a1 = 1.0f; break;
    }
}
// The margin pushes inwards from the edge the control is held to. With size 100 and margin 10,
// K_END gives -110 and -10. K_CENTER ignores the margin and K_WIDE ignores the size.
void kind_offsets(Kind k, float size, float margin, float& o0, float& o1) {
    switch (k) {
        case K_BEGIN: o0 = margin, o1 = margin + size; break;
        case K_CENTER: o0 = -size * 0.5f, o1 = size * 0.5f; break;
        case K_END: o0 = -size - margin, o1 = -margin; break;
        case K_WIDE: o0 = margin, o1 = -margin; break;
    }
}
// Widens an interval shorter than min, including one whose ends have crossed. From 50..50 with min
// 30, END gives 50..80, BEGIN gives 20..50 and BOTH gives 35..65.
void grow(float& lo, float& hi, float min, Control::GrowDirection d) {
    if (hi - lo >= min) return;
    switch (d) {
        case Control::GROW_DIRECTION_END: hi = lo + min; break;
        case Control::GROW_DIRECTION_BEGIN: lo = hi - min; break;
        case Control::GROW_DIRECTION_BOTH: {
            float c = (lo + hi) * 0.5f;
            lo = c - min * 0.5f;
            hi = c + min * 0.5f;
            break;
        }
    }
}
}  // namespace

uint64_t Control::_resize_count = 0;
// Moving the generation makes every cached minimum stale without visiting a control. The counter
// starts at 1 and a control's _min_gen at 0, so a new control computes its minimum the first time
// it is asked.
void Control::_invalidate_minimum_sizes() { ++g_min_gen; }

// as_control tests this flag and then uses a static_cast, so a constructor that left it unset
// would make the control invisible to layout and theme look-ups.
Control::Control() : Node("Control") { _is_control = true; }
Control::Control(std::string name) : Node(std::move(name)) { _is_control = true; }
Control::~Control() = default;

// ---------------------------------------------------------------- placement

Vec2 Control::get_parent_area_size() const {
    // Out of the tree there is no parent area yet: offsets then read as plain pixels.
    if (!is_inside_tree()) return {0.0f, 0.0f};
    if (Control* p = get_parent_control()) return p->_size;
    return get_viewport_rect().size;
}

// Each edge is its anchor's fraction of the parent plus its offset: anchors of 0.5 with offsets
// -50 and 50 in a parent 400 wide give 150 and 250. Growth to the minimum size changes only _pos
// and _size, never the offsets, so the control returns to its wanted size once the minimum
// shrinks.
void Control::_apply_anchors(Vec2 ps) {
    float l = anchor[SIDE_LEFT] * ps.x + offset[SIDE_LEFT], r = anchor[SIDE_RIGHT] * ps.x + offset[SIDE_RIGHT];
    float t = anchor[SIDE_TOP] * ps.y + offset[SIDE_TOP], b = anchor[SIDE_BOTTOM] * ps.y + offset[SIDE_BOTTOM];
    Vec2 m = get_combined_minimum_size();
    grow(l, r, m.x, grow_horizontal);
    grow(t, b, m.y, grow_vertical);
    Vec2 old = _size;
    _pos = {l, t};
    _size = {r - l, b - t};
    if (old != _size) _size_changed(old);
}

// The reverse of _apply_anchors: keeps the anchors and solves for the offsets. Without that, a
// later _apply_anchors in the same parent area would move the child out of its cell. The rect is
// taken as given, with no growth to the minimum size.
void Control::_set_layout_rect(const Rect2& rr) {
    Vec2 ps = get_parent_area_size();
    offset[SIDE_LEFT] = rr.position.x - anchor[SIDE_LEFT] * ps.x;
    offset[SIDE_TOP] = rr.position.y - anchor[SIDE_TOP] * ps.y;
    offset[SIDE_RIGHT] = rr.position.x + rr.size.x - anchor[SIDE_RIGHT] * ps.x;
    offset[SIDE_BOTTOM] = rr.position.y + rr.size.y - anchor[SIDE_BOTTOM] * ps.y;
    Vec2 old = _size;
    _pos = rr.position;
    _size = rr.size;
    if (old != _size) _size_changed(old);
}

// Reached only when the size differs, so a pure move neither redraws nor emits. Both callers store
// _pos and _size first, so a handler of resized reads the new rect.
void Control::_size_changed(Vec2) {
    ++_resize_count;
    queue_redraw();
    resized.emit();
}

void Control::set_anchor(Side s, float v, bool keep_offset) {
    Vec2 ps = get_parent_area_size();
    float range = (s == SIDE_LEFT || s == SIDE_RIGHT) ? ps.x : ps.y;
    // The edge is measured with the old anchor, then the offset absorbs the change. In a parent
    // 400 wide, moving an anchor from 0 to 1 with offset 50 gives offset -350, and the edge stays
    // at 50. Out of the tree the range is 0, so the offset is unchanged.
    float edge = anchor[s] * range + offset[s];
    anchor[s] = v;
    if (!keep_offset) offset[s] = edge - v * range;
    _apply_anchors(ps);
}

void Control::set_offset(Side s, float v) {
    offset[s] = v;
    _apply_anchors(get_parent_area_size());
}

void Control::set_anchors_preset(LayoutPreset p, bool keep_offsets) {
    Kind h, v;
    preset_kinds(p, h, v);
    float a[4];
    kind_anchors(h, a[SIDE_LEFT], a[SIDE_RIGHT]);
    kind_anchors(v, a[SIDE_TOP], a[SIDE_BOTTOM]);
    Vec2 ps = get_parent_area_size();
    // All four sides are converted before the single _apply_anchors call. Applying after each side
    // would place the control by a mix of old and new anchors and could emit resized for sizes
    // nobody asked for.
    for (int s = 0; s < 4; ++s) {
        float range = (s == SIDE_LEFT || s == SIDE_RIGHT) ? ps.x : ps.y;
        float edge = anchor[s] * range + offset[s];
        anchor[s] = a[s];
        if (!keep_offsets) offset[s] = edge - a[s] * range;
    }
    _apply_anchors(ps);
}

void Control::set_offsets_preset(LayoutPreset p, LayoutPresetMode mode, int margin) {
    Kind h, v;
    preset_kinds(p, h, v);
    Vec2 m = get_combined_minimum_size(), sz = _size;
    // An axis that is not kept falls back to its minimum: PRESET_MODE_KEEP_WIDTH leaves sz.x at
    // the current width and takes only the height from m. PRESET_MODE_KEEP_SIZE changes neither.
    if (mode == PRESET_MODE_MINSIZE || mode == PRESET_MODE_KEEP_HEIGHT) sz.x = m.x;
    if (mode == PRESET_MODE_MINSIZE || mode == PRESET_MODE_KEEP_WIDTH) sz.y = m.y;
    Vec2 ps = get_parent_area_size();
    float o[4];
    kind_offsets(h, sz.x, float(margin), o[SIDE_LEFT], o[SIDE_RIGHT]);
    kind_offsets(v, sz.y, float(margin), o[SIDE_TOP], o[SIDE_BOTTOM]);
    // Offsets are relative to the anchors, whichever they are now.
    float want_a[4];
    kind_anchors(h, want_a[SIDE_LEFT], want_a[SIDE_RIGHT]);
    kind_anchors(v, want_a[SIDE_TOP], want_a[SIDE_BOTTOM]);
    for (int s = 0; s < 4; ++s) {
        float range = (s == SIDE_LEFT || s == SIDE_RIGHT) ? ps.x : ps.y;
        // Converts an offset meant for the preset's anchor into one for the actual anchor. For
        // PRESET_BOTTOM_RIGHT with size 100 and no margin, the horizontal offsets are -100 and 0
        // from anchor 1; if the anchors are still 0 in a parent 400 wide, they become 300 and 400,
        // the same edges.
        offset[s] = o[s] + (want_a[s] - anchor[s]) * range;
    }
    _apply_anchors(ps);
}

void Control::set_anchors_and_offsets_preset(LayoutPreset p, LayoutPresetMode mode, int margin) {
    // Anchors go first, so that set_offsets_preset finds them already at the preset's values and
    // its correction for differing anchors is zero.
    set_anchors_preset(p);
    set_offsets_preset(p, mode, margin);
}

// A control held at one edge grows away from it, so K_BEGIN maps to GROW_DIRECTION_END and K_END
// to GROW_DIRECTION_BEGIN; centred and wide axes grow both ways. Nothing is placed here: the
// directions count from the next _apply_anchors.
void Control::set_grow_direction_preset(LayoutPreset p) {
    Kind h, v;
    preset_kinds(p, h, v);
    auto dir = [](Kind k) {
        return k == K_BEGIN ? GROW_DIRECTION_END : k == K_END ? GROW_DIRECTION_BEGIN : GROW_DIRECTION_BOTH;
    };
    grow_horizontal = dir(h);
    grow_vertical = dir(v);
}

// Both edges of each axis are rewritten from the current size, so the control moves without
// stretching whatever its anchors are.
void Control::set_position(Vec2 p) {
    Vec2 ps = get_parent_area_size();
    offset[SIDE_LEFT] = p.x - anchor[SIDE_LEFT] * ps.x;
    offset[SIDE_RIGHT] = p.x + _size.x - anchor[SIDE_RIGHT] * ps.x;
    offset[SIDE_TOP] = p.y - anchor[SIDE_TOP] * ps.y;
    offset[SIDE_BOTTOM] = p.y + _size.y - anchor[SIDE_BOTTOM] * ps.y;
    _apply_anchors(ps);
}

// A size below the minimum is raised in _apply_anchors along the grow direction. With the left
// edge at 100, width 20 and minimum 50, GROW_DIRECTION_BEGIN keeps the right edge at 120 and moves
// the left one to 70.
void Control::set_size(Vec2 s) {
    Vec2 ps = get_parent_area_size();
    offset[SIDE_RIGHT] = _pos.x + s.x - anchor[SIDE_RIGHT] * ps.x;
    offset[SIDE_BOTTOM] = _pos.y + s.y - anchor[SIDE_BOTTOM] * ps.y;
    _apply_anchors(ps);
}

void Control::set_global_position(Vec2 p) {
    Control* parent = get_parent_control();
    // Positions are stored in parent space, so the point goes back through the parent's whole
    // chain. Under a parent at 100 with scale 2 and no pivot, global 140 becomes local 20.
    Vec2 local = parent ? parent->get_global_transform().affine_inverse().xform(p) : p;
    set_position(local);
}

Vec2 Control::get_global_position() const { return get_global_transform().xform({0, 0}); }

Rect2 Control::get_global_rect() const { return get_global_transform().xform_rect({{0, 0}, _size}); }

void Control::set_custom_minimum_size(Vec2 s) {
    custom_minimum_size = s;
    update_minimum_size();
}

// The cache holds while its generation equals the global one, so repeated requests within a layout
// pass compute once. An override of get_minimum_size whose result changes must be followed by
// update_minimum_size, or the old value stays. Writing custom_minimum_size directly does not move
// the generation either; its setter does.
Vec2 Control::get_combined_minimum_size() const {
    if (_min_gen != g_min_gen) {
        _min_cache = glm::max(custom_minimum_size, get_minimum_size());
        _min_gen = g_min_gen;
    }
    return _min_cache;
}

void Control::update_minimum_size() {
    // The generation is global because the minimum of an ancestor can depend on this one. Bumping
    // it refreshes them all without walking up the tree.
    ++g_min_gen;
    minimum_size_changed.emit();
}

void Control::_layout_children() {
    for (Node* n : get_children())
        if (auto* c = as_control(n)) {
            // This control's size is final by now, and the child needs it to resolve its anchors
            // before it can lay out its own children. Parents therefore always come before
            // children.
            if (!_is_container()) c->_apply_anchors(_size);
            c->_layout_children();
        }
}

// ---------------------------------------------------------------- transforms and colour

Transform2D Control::get_transform() const {
    // Read from right to left: the pivot moves to the origin, the point is scaled, then rotated,
    // then moved to its place. With position 100, pivot 50 and scale 2, local 0 lands on 50 and
    // local 50 on 150, where it would be without the scale.
    Transform2D t = Transform2D::translation(_pos + pivot_offset);
    if (rotation != 0.0f) t = t * Transform2D::rotation(rotation);
    if (scale != Vec2(1.0f)) t = t * Transform2D::scaling(scale);
    return t * Transform2D::translation(-pivot_offset);
}

Transform2D Control::get_global_transform() const {
    Transform2D t = get_transform();
    // Each parent goes on the left, since its transform applies after the child's. The walk ends
    // at the first parent that is not a control, and the offset of the nearest canvas layer is
    // applied last, outermost.
    for (Control* p = get_parent_control(); p; p = p->get_parent_control()) t = p->get_transform() * t;
    if (CanvasLayer* l = get_canvas_layer()) t = Transform2D::translation(l->offset) * t;
    return t;
}

// Multiplies component by component, so an alpha of 0.5 on both parent and child gives 0.25.
// self_modulate is left out because it must not reach children.
Color Control::get_modulate_in_tree() const {
    Color m = modulate;
    for (Control* p = get_parent_control(); p; p = p->get_parent_control()) m = p->modulate * m;
    return m;
}

// ---------------------------------------------------------------- visibility

void Control::set_visible(bool v) {
    if (v == _visible) return;
    _visible = v;
    queue_redraw();
    // Containers skip hidden children in layout_children, so showing or hiding one can change the
    // minimum size of the controls above it.
    update_minimum_size();
    visibility_changed.emit();
    if (!v)
        if (UiRoot* ui = get_ui()) ui->_on_hidden(this);
}

bool Control::is_visible_in_tree() const {
    if (!is_inside_tree()) return false;
    // Walks every ancestor, passing over plain nodes, so a hidden control further up still counts.
    for (const Node* n = this; n; n = n->get_parent()) {
        if (auto c = dynamic_cast<const Control*>(n)) {
            if (!c->_visible) return false;
        } else if (auto l = dynamic_cast<const CanvasLayer*>(n)) {
            // The nearest canvas layer settles the answer: controls above it are not looked at, so
            // hiding one of them does not hide what is on the layer.
            return l->is_visible();
        }
    }
    return true;
}

// ---------------------------------------------------------------- tree helpers

Control* Control::get_parent_control() const { return as_control(get_parent()); }

CanvasLayer* Control::get_canvas_layer() const {
    for (Node* n = get_parent(); n; n = n->get_parent())
        if (auto l = dynamic_cast<CanvasLayer*>(n)) return l;
    return nullptr;
}

UiRoot* Control::get_ui() const { return UiRoot::find(get_tree()); }

Rect2 Control::get_viewport_rect() const {
    if (UiRoot* ui = get_ui()) return {{0, 0}, ui->get_visible_size()};
    // Without an interface root, the plain design size stands in for the visible one, so layout
    // still has an area to work with.
    return {{0, 0}, {UiRoot::kDesignWidth, UiRoot::kDesignHeight}};
}

bool Control::is_hovered() const {
    UiRoot* ui = get_ui();
    return ui && ui->get_hovered() == this;
}

void Control::_enter_tree() {
    // Comes first because a control with no parent control takes its area from the root, through
    // get_viewport_rect, at the end of this method.
    UiRoot::of(*get_tree());
    update_minimum_size();
    queue_redraw();
    // Placed at once where anchors place it, so its size reads right before the next layout;
    // a container's children wait for the container.
    Control* p = get_parent_control();
    if (!p || !p->_is_container()) _apply_anchors(get_parent_area_size());
}

void Control::_exit_tree() {
    // Leaving the tree is reported to the root in the same way as being hidden.
    if (UiRoot* ui = get_ui()) ui->_on_hidden(this);
    update_minimum_size();
}

// ---------------------------------------------------------------- theme

void Control::set_theme(Ref<Theme> t) {
    theme = std::move(t);
    Theme::_changed();
    update_minimum_size();
    queue_redraw();
    // Descendants find their theme by walking up through this control, so draw lists they recorded
    // with the old theme have to be rebuilt too.
    for_each_descendant([](Node* n) {
        if (auto c = dynamic_cast<Control*>(n)) c->queue_redraw();
    });
}

void Control::add_theme_font_override(const std::string& n, Ref<Font> f) {
    _font_ovr[n] = std::move(f);
    Theme::_changed();
    update_minimum_size();
    queue_redraw();
}
void Control::add_theme_font_size_override(const std::string& n, int s) {
    _size_ovr[n] = s;
    Theme::_changed();
    update_minimum_size();
    queue_redraw();
}
void Control::add_theme_color_override(const std::string& n, const Color& c) {
    _color_ovr[n] = c;
    Theme::_changed();
    // A colour cannot change how much room the content needs, so unlike the other overrides this
    // one leaves the minimum sizes cached.
    queue_redraw();
}
void Control::remove_theme_color_override(const std::string& n) {
    _color_ovr.erase(n);
    Theme::_changed();
    queue_redraw();
}
void Control::add_theme_constant_override(const std::string& n, int v) {
    _const_ovr[n] = v;
    Theme::_changed();
    update_minimum_size();
    queue_redraw();
}
void Control::add_theme_stylebox_override(const std::string& n, Ref<StyleBox> s) {
    _style_ovr[n] = std::move(s);
    Theme::_changed();
    update_minimum_size();
    queue_redraw();
}
void Control::add_theme_icon_override(const std::string& n, Ref<Texture2D> t) {
    _icon_ovr[n] = std::move(t);
    Theme::_changed();
    update_minimum_size();
    queue_redraw();
}

template <class T, class F>
T Control::theme_lookup(const std::string& name, const std::string& type, const std::map<std::string, T>& own, F find,
                        const T& def) const {
    // Own overrides count only when no type is named; a caller that names one is asking the
    // themes. The entry is returned even if it holds null, so a null style box or icon override
    // hides the theme's item.
    if (type.empty())
        if (auto it = own.find(name); it != own.end()) return it->second;
    const std::string* types;
    size_t count;
    _types_for(type, types, count);
    // Distance comes before type: all types are tried in one theme before the next ancestor's. For
    // a CheckButton, a "Button" item in the parent's theme wins over a "CheckButton" item in the
    // grandparent's.
    for (const Node* n = this; n; n = n->get_parent())
        if (auto c = as_control(n); c && c->theme)
            for (size_t i = 0; i < count; ++i)
                if (auto v = find(*c->theme, name, types[i])) return *v;
    const Ref<Theme>& d = Theme::get_default();
    for (size_t i = 0; i < count; ++i)
        if (auto v = find(*d, name, types[i])) return *v;
    return def;
}

// Hands out pointers, not copies. They stay valid only while the caller's type string or the
// vector returned by theme_types lives, so an override of theme_types must return a lasting
// object, such as a static.
void Control::_types_for(const std::string& type, const std::string*& types, size_t& count) const {
    if (!type.empty()) {
        types = &type;
        count = 1;
        return;
    }
    const std::vector<std::string>& own = theme_types();
    types = own.data();
    count = own.size();
}

Ref<Font> Control::get_theme_font(const std::string& name, const std::string& type) const {
    // Unlike in theme_lookup, a null font counts as not set, here and in the themes, and the
    // search goes on.
    if (type.empty())
        if (auto it = _font_ovr.find(name); it != _font_ovr.end() && it->second) return it->second;
    const std::string* types;
    size_t count;
    _types_for(type, types, count);
    // The nearest theme that has the item or a default font answers.
    for (const Node* n = this; n; n = n->get_parent())
        if (auto c = as_control(n); c && c->theme) {
            for (size_t i = 0; i < count; ++i)
                if (auto v = c->theme->find_font(name, types[i]); v && *v) return *v;
            // A default font ends the search at this theme, so it hides even a matching named item
            // in the theme of a farther ancestor.
            if (c->theme->get_default_font()) return c->theme->get_default_font();
        }
    const Ref<Theme>& d = Theme::get_default();
    for (size_t i = 0; i < count; ++i)
        if (auto v = d->find_font(name, types[i]); v && *v) return *v;
    return d->get_default_font() ? d->get_default_font() : Font::get_default();
}

// Follows the same path as get_theme_font, with zero and negative sizes treated as not set. If the
// default theme has no positive size either, the result is 16, so callers always get a size above
// zero.
int Control::get_theme_font_size(const std::string& name, const std::string& type) const {
    if (type.empty())
        if (auto it = _size_ovr.find(name); it != _size_ovr.end() && it->second > 0) return it->second;
    const std::string* types;
    size_t count;
    _types_for(type, types, count);
    for (const Node* n = this; n; n = n->get_parent())
        if (auto c = as_control(n); c && c->theme) {
            for (size_t i = 0; i < count; ++i)
                if (auto v = c->theme->find_font_size(name, types[i]); v && *v > 0) return *v;
            if (c->theme->get_default_font_size() > 0) return c->theme->get_default_font_size();
        }
    const Ref<Theme>& d = Theme::get_default();
    for (size_t i = 0; i < count; ++i)
        if (auto v = d->find_font_size(name, types[i]); v && *v > 0) return *v;
    return d->get_default_font_size() > 0 ? d->get_default_font_size() : 16;
}

// A colour found nowhere reads as opaque white and a constant as 0. Style boxes and icons come
// back null, so their callers have to test them.
Color Control::get_theme_color(const std::string& name, const std::string& type) const {
    return theme_lookup<Color>(
        name, type, _color_ovr, [](const Theme& t, const std::string& n, const std::string& ty) { return t.find_color(n, ty); },
        Color(1, 1, 1, 1));
}

int Control::get_theme_constant(const std::string& name, const std::string& type) const {
    return theme_lookup<int>(
        name, type, _const_ovr, [](const Theme& t, const std::string& n, const std::string& ty) { return t.find_constant(n, ty); },
        0);
}

Ref<StyleBox> Control::get_theme_stylebox(const std::string& name, const std::string& type) const {
    return theme_lookup<Ref<StyleBox>>(
        name, type, _style_ovr,
        [](const Theme& t, const std::string& n, const std::string& ty) { return t.find_stylebox(n, ty); }, nullptr);
}

Ref<Texture2D> Control::get_theme_icon(const std::string& name, const std::string& type) const {
    return theme_lookup<Ref<Texture2D>>(
        name, type, _icon_ovr, [](const Theme& t, const std::string& n, const std::string& ty) { return t.find_icon(n, ty); },
        nullptr);
}

// ---------------------------------------------------------------- focus

bool Control::can_take_focus() const { return focus_mode != FOCUS_NONE && is_inside_tree(); }

void Control::grab_focus() {
    // A refused request does nothing and leaves the current owner in place. The test is virtual,
    // so a subclass can add its own conditions.
    if (!can_take_focus()) return;
    if (UiRoot* ui = get_ui()) ui->set_focus(this);
}

void Control::release_focus() {
    // Only the owner may clear the focus; a call on any other control leaves it where it is.
    if (UiRoot* ui = get_ui(); ui && ui->get_focus_owner() == this) ui->set_focus(nullptr);
}

bool Control::has_focus() const {
    UiRoot* ui = get_ui();
    return ui && ui->get_focus_owner() == this;
}

// ---------------------------------------------------------------- input

void Control::accept_event() { _accepted = true; }

void Control::_call_gui_input(const InputEvent& ev) {
    // A handler of gui_input may delete this control. The weak reference is tested before
    // _accepted, since reading a member of a deleted control would be invalid.
    WeakRef<Control> self(this);
    gui_input.emit(ev);
    // A handler that calls accept_event keeps the event from _gui_input. _accepted is not reset in
    // this method, so it must be false on entry for _gui_input to run.
    if (!self.get() || _accepted) return;
    _gui_input(ev);
}

// ---------------------------------------------------------------- drawing

void Control::queue_redraw() { _dirty = true; }

void Control::_redraw_if_needed() {
    if (!_dirty) return;
    // Cleared before _draw, so that a queue_redraw made while drawing survives and leads to
    // another rebuild. The list is emptied because _draw only appends to it.
    _dirty = false;
    _canvas.clear();
    _draw();
}

void Control::draw_rect(const Rect2& r, const Color& c, bool filled, float width) { _canvas.add_rect(r, c, filled, width); }

void Control::draw_circle(Vec2 center, float radius, const Color& c) { _canvas.add_circle(center, radius, c); }

void Control::draw_arc(Vec2 center, float radius, float a0, float a1, int point_count, const Color& c, float width,
                       bool antialiased) {
    _canvas.add_arc(center, radius, a0, a1, point_count, c, width, antialiased);
}

void Control::draw_line(Vec2 a, Vec2 b, const Color& c, float width) { _canvas.add_line(a, b, c, width); }

void Control::draw_polyline(const std::vector<Vec2>& pts, const Color& c, float width) {
    _canvas.add_polyline(pts, c, width, false);
}

void Control::draw_polygon(const std::vector<Vec2>& pts, const std::vector<Color>& colors, const std::vector<Vec2>& uvs,
                           const Ref<Texture2D>& tex) {
    _canvas.add_polygon(pts, colors, uvs, tex);
}

void Control::draw_colored_polygon(const std::vector<Vec2>& pts, const Color& c) { _canvas.add_polygon(pts, {c}); }

void Control::draw_style_box(const Ref<StyleBox>& s, const Rect2& r) {
    if (s) s->draw(_canvas, r);
}

void Control::draw_texture_rect(const Ref<Texture2D>& tex, const Rect2& r, bool tile, const Color& m) {
    if (!tex) return;
    // The whole texture, unless tiling: then a rect 256 wide with a texture 64 wide gets a uv
    // width of 4. A texture with a zero side keeps the plain uv, which avoids dividing by zero.
    Rect2 uv(0, 0, 1, 1);
    if (tile && tex->get_width() > 0 && tex->get_height() > 0)
        uv.size = {r.size.x / float(tex->get_width()), r.size.y / float(tex->get_height())};
    _canvas.add_texture_rect(tex, r, m, uv);
}

void Control::draw_string(const Ref<Font>& font, Vec2 pos, const std::string& text, HAlign align, float width, int size,
                          const Color& c, int outline, const Color& outline_color) {
    Ref<Font> f = font ? font : Font::get_default();
    if (!f) return;
    TextLine line = f->shape_line(utf8_decode(text), size);
    if (width > 0) {
        if (align == HAlign::CENTER) pos.x += std::floor((width - line.width) * 0.5f);
        else if (align == HAlign::RIGHT) pos.x += width - line.width;
    }
    _canvas.add_text_line(*f, line, pos, size, c, outline, outline_color);
}

}  // namespace eng
