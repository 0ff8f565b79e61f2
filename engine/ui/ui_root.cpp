// The interface root of a tree: layer collection, layout rounds, drawing, mouse routing by
// hit test, focus routing and navigation, hover and tooltips.
#include "engine/ui/ui_root.h"

#include "engine/input/input.h"
#include "engine/ui/canvas_layer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace eng {

namespace {

// A static inside a function is created on first use, so the map is ready however early a tree
// asks for it. It holds one entry per tree, written by the UiRoot constructor and erased by its
// destructor.
std::map<SceneTree*, UiRoot*>& roots() {
    static std::map<SceneTree*, UiRoot*> m;
    return m;
}

// Sits first under the tree's root, so its _input runs after every other node's _input and
// before any _unhandled_input: the interface's place in the input order.
class GuiInputHook : public Node {
public:
    explicit GuiInputHook(UiRoot* ui) : Node("GuiInputHook"), _ui(ui) { set_process_mode(PROCESS_MODE_ALWAYS); }
    void _input(const InputEvent& ev) override {
        // Only an event the interface used is marked as handled; the rest go on to
        // _unhandled_input.
        if (_ui->gui_input(ev)) get_tree()->set_input_as_handled();
    }
    UiRoot* _ui;
};

bool is_mouse(const InputEvent& ev) {
    return ev.type == InputEventType::mouse_button || ev.type == InputEventType::mouse_motion;
}

// Takes the point in design units instead of ev.position, which is in window pixels. The relative
// motion goes through the basis alone, since a distance must not be shifted by the control's
// position: for a control at (100, 50) scaled by 2, the point (120, 70) becomes (10, 10) and a
// motion of (4, 0) becomes (2, 0).
InputEvent localised(const InputEvent& ev, const Control* c, Vec2 design_point) {
    InputEvent e = ev;
    Transform2D inv = c->get_global_transform().affine_inverse();
    e.position = inv.xform(design_point);
    e.relative = inv.basis_xform(ev.relative);
    return e;
}

}  // namespace

UiRoot* UiRoot::find(SceneTree* tree) {
    if (!tree) return nullptr;
    auto it = roots().find(tree);
    return it == roots().end() ? nullptr : it->second;
}

// Registers itself for find(), then fills _builtin, the map that map() falls back to. Layout and
// tooltip timing hang on the tree's end of frame callback, and input arrives through the hook
// placed as the root's first child.
UiRoot::UiRoot(SceneTree& tree) : _tree(tree) {
    roots()[&tree] = this;
    _builtin.add_builtin_actions();
    _builtin.action_add_event(kUiAccept, joy_button_event(0, JOY_BUTTON_A, true));
    _builtin.action_add_event(kUiCancel, joy_button_event(0, JOY_BUTTON_B, true));
    _builtin.action_add_event(kUiUp, joy_button_event(0, JOY_BUTTON_DPAD_UP, true));
    _builtin.action_add_event(kUiDown, joy_button_event(0, JOY_BUTTON_DPAD_DOWN, true));
    _builtin.action_add_event(kUiLeft, joy_button_event(0, JOY_BUTTON_DPAD_LEFT, true));
    _builtin.action_add_event(kUiRight, joy_button_event(0, JOY_BUTTON_DPAD_RIGHT, true));
    _builtin.action_add_event(kUiUp, joy_axis_event(0, JOY_AXIS_LEFT_Y, -1.0f));
    _builtin.action_add_event(kUiDown, joy_axis_event(0, JOY_AXIS_LEFT_Y, 1.0f));
    _builtin.action_add_event(kUiLeft, joy_axis_event(0, JOY_AXIS_LEFT_X, -1.0f));
    _builtin.action_add_event(kUiRight, joy_axis_event(0, JOY_AXIS_LEFT_X, 1.0f));
    tree.on_frame_end_process.push_back([this](double dt) { _frame(dt); });
    if (Node* root = tree.get_root()) {
        auto* hook = new GuiInputHook(this);
        root->add_child(hook);
        root->move_child(hook, 0);
        _hook = hook;
    }
}

UiRoot::~UiRoot() { roots().erase(&_tree); }

// ---------------------------------------------------------------- scaling

void UiRoot::set_window_size(int w, int h) { _window = Vec2(float(std::max(1, w)), float(std::max(1, h))); }

// The smaller ratio wins, so the whole design area fits: a window twice the design width and three
// times its height gives 2.
float UiRoot::get_scale() const { return std::min(_window.x / kDesignWidth, _window.y / kDesignHeight); }

// The axis with room to spare shows more than the design size. In the case of 2 and 3 times, the
// view is the design width by 1.5 times the design height.
Vec2 UiRoot::get_visible_size() const { return _window / get_scale(); }

// ---------------------------------------------------------------- layers

std::vector<UiRoot::LayerItems> UiRoot::collect_layers() const {
    // The walk over the tree is repeated only when its structure serial has moved. The cache holds
    // plain node pointers, so it relies on that serial changing whenever nodes come or go.
    if (_layers_serial != _tree.get_structure_serial()) {
        _layers_cache = walk_layers();
        _layers_serial = _tree.get_structure_serial();
    }
    std::vector<LayerItems> out = _layers_cache;
    // The order is read afresh on each call, so a layer's new number counts even when the cached
    // walk is reused.
    for (auto& l : out)
        if (l.layer) l.order = l.layer->layer;
    // A stable sort keeps tree order among layers of equal order. Drawing runs through the result
    // forwards and hit tests run backwards, so the last entry is the topmost for both.
    std::stable_sort(out.begin(), out.end(), [](const LayerItems& a, const LayerItems& b) { return a.order < b.order; });
    return out;
}

std::vector<UiRoot::LayerItems> UiRoot::walk_layers() const {
    // Entry 0 collects the controls that sit outside any CanvasLayer; its layer pointer is null,
    // which callers test before using it.
    std::vector<LayerItems> out(1);
    // The current layer is passed as an index because push_back may move the entries and would
    // leave a reference dangling.
    std::function<void(Node*, size_t, bool)> walk = [&](Node* n, size_t li, bool under_control) {
        for (Node* ch : n->get_children()) {
            if (auto l = dynamic_cast<CanvasLayer*>(ch)) {
                out.push_back({l, l->layer, {}});
                walk(ch, out.size() - 1, false);
            } else if (auto c = dynamic_cast<Control*>(ch)) {
                // Only the topmost control of a chain becomes a root, as its child controls are
                // reached through it. A plain node in between breaks the chain, and a control
                // below it is a root again.
                if (!under_control) out[li].roots.push_back(c);
                walk(ch, li, true);
            } else {
                walk(ch, li, false);
            }
        }
    };
    if (Node* root = _tree.get_root()) walk(root, 0, false);
    return out;
}

// ---------------------------------------------------------------- layout

void UiRoot::layout() {
    if (_in_layout) return;
    _in_layout = true;
    auto layers = collect_layers();
    Vec2 vs = get_visible_size();
    // A wrapped label's height follows the width it was given in the round before.
    for (int round = 0; round < 4; ++round) {
        // A round that resizes nothing ends the loop, and four is the limit. If a label gets a new
        // width in the first round and its new height in the second, the third finds nothing to do
        // and stops.
        uint64_t before = Control::_resize_count;
        // Minimum sizes can depend on the width given in the last round, so the kept ones are
        // dropped before each new round.
        Control::_invalidate_minimum_sizes();
        for (auto& l : layers)
            for (Control* c : l.roots) {
                c->_apply_anchors(vs);
                c->_layout_children();
            }
        if (Control::_resize_count == before) break;
    }
    _in_layout = false;
}

void UiRoot::_frame(double dt) {
    layout();
    Control* h = _hovered.get();
    if (h && !h->tooltip_text.empty() && h->is_visible_in_tree()) {
        _hover_time += float(dt);
        // The text and position are taken once, when the delay has passed, so the tooltip stays
        // put until the hover changes or the mouse moves.
        if (_hover_time >= tooltip_delay && _tooltip_text.empty()) {
            _tooltip_text = h->tooltip_text;
            _tooltip_pos = _mouse;
        }
    } else {
        _tooltip_text.clear();
    }
}

// ---------------------------------------------------------------- drawing

void UiRoot::update_draw_lists() {
    // Refreshes the draw lists without a canvas and without looking at visibility. The root is
    // handled by itself, since the walk covers only what is below it.
    for (auto& l : collect_layers())
        for (Control* r : l.roots) {
            r->_redraw_if_needed();
            r->for_each_descendant([](Node* n) {
                if (auto c = dynamic_cast<Control*>(n)) c->_redraw_if_needed();
            });
        }
}

void UiRoot::draw_control(CanvasRenderer& canvas, Control* c, const Transform2D& parent, const Color& parent_mod) {
    if (!c->_visible) return;
    // modulate is handed down to the children, while self_modulate colours this control alone.
    // Alphas multiply, so 0.5 inside 0.5 gives 0.25, and at 0 the whole subtree is skipped.
    Color mod = parent_mod * c->modulate;
    if (mod.a <= 0.0f) return;
    Transform2D xf = parent * c->get_transform();
    c->_redraw_if_needed();
    canvas.draw(c->_canvas, xf, mod * c->self_modulate, c->material.get());
    // Pushed after the control's own drawing, so the clip limits only its children. It must be
    // matched by the pop below, so no return may come between them.
    if (c->clip_contents) canvas.push_clip(xf.xform_rect({{0, 0}, c->_size}));
    for (Node* n : c->get_children())
        if (auto ch = dynamic_cast<Control*>(n)) draw_control(canvas, ch, xf, mod);
    if (c->clip_contents) canvas.pop_clip();
}

void UiRoot::draw(CanvasRenderer& canvas, int w, int h, double time) {
    // The window size must be set before layout(), which reads the visible size for the anchors of
    // the roots.
    set_window_size(w, h);
    layout();
    if (!canvas.is_ready()) return;
    canvas.begin(w, h, time);
    float s = get_scale();
    for (auto& l : collect_layers()) {
        if (l.layer && !l.layer->is_visible()) continue;
        Vec2 off = l.layer ? l.layer->offset : Vec2(0.0f);
        // The scale is applied outside the offset, so a layer's offset counts in design units: 10
        // at scale 2 moves it by 20 pixels.
        Transform2D base = Transform2D::scaling(Vec2(s)) * Transform2D::translation(off);
        for (Control* c : l.roots) draw_control(canvas, c, base, Color(1, 1, 1, 1));
    }
    draw_tooltip(canvas);
    canvas.end();
}

void UiRoot::draw_tooltip(CanvasRenderer& canvas) {
    if (_tooltip_text.empty()) return;
    Ref<Theme> th = Theme::get_default();
    Ref<Font> font = th->get_default_font() ? th->get_default_font() : Font::get_default();
    if (!font) return;
    const Ref<StyleBox>* style = th->find_stylebox("panel", "TooltipPanel");
    const int* size_p = th->find_font_size("font_size", "TooltipLabel");
    int size = size_p ? *size_p : 18;
    auto lines = font->layout_lines(utf8_decode(_tooltip_text), size, 600.0f, TextWrap::WORD_SMART);
    float w = 0;
    for (auto& l : lines) w = std::max(w, l.width);
    float lh = font->get_height(size);
    Vec2 margin = style && *style ? (*style)->get_minimum_size() : Vec2(0);
    Vec2 box(w + margin.x, lh * float(lines.size()) + margin.y);
    Vec2 vs = get_visible_size();
    Vec2 pos = _tooltip_pos + Vec2(14, 22);
    // Pulls the box back to keep 4 units from the right edge: with a visible width of 1000 and a
    // box of 200, x is at most 796. The next line does the same at the bottom.
    pos.x = std::min(pos.x, vs.x - box.x - 4);
    pos.y = std::min(pos.y, vs.y - box.y - 4);
    CanvasDrawList dl;
    if (style && *style) (*style)->draw(dl, {pos, box});
    Vec2 tl = pos + (style && *style ? Vec2((*style)->get_margin(SIDE_LEFT), (*style)->get_margin(SIDE_TOP)) : Vec2(0));
    // The ascent leads from the top of a line to its baseline: with ascent 15 and line height 20,
    // the lines sit at 15, 35 and 55.
    for (size_t i = 0; i < lines.size(); ++i)
        dl.add_text_line(*font, lines[i], tl + Vec2(0, font->get_ascent(size) + lh * float(i)), size, {1, 1, 1, 1});
    canvas.draw(dl, Transform2D::scaling(Vec2(get_scale())));
}

// ---------------------------------------------------------------- hit testing

Control* UiRoot::find_at(Control* c, Vec2 p, const Transform2D& parent, const std::vector<Control*>& skip) const {
    // Children are searched before the control itself, and the last child first, the reverse of
    // draw_control(), so what is painted on top is hit first.
    if (!c->_visible) return nullptr;
    Transform2D xf = parent * c->get_transform();
    Vec2 local = xf.affine_inverse().xform(p);
    // Outside a clipping control its whole subtree is out of reach. Without clipping, a child that
    // sticks out can still be hit.
    if (c->clip_contents && !c->_has_point(local)) return nullptr;
    const auto& kids = c->get_children();
    for (size_t i = kids.size(); i-- > 0;)
        if (auto ch = dynamic_cast<Control*>(kids[i]))
            if (Control* h = find_at(ch, p, xf, skip)) return h;
    // A control in skip is passed over by itself; its children have already been searched at this
    // point.
    if (c->mouse_filter != Control::MOUSE_FILTER_IGNORE && c->can_process() && c->_has_point(local) &&
        std::find(skip.begin(), skip.end(), c) == skip.end())
        return c;
    return nullptr;
}

Control* UiRoot::control_at(Vec2 p) const {
    auto layers = collect_layers();
    for (size_t li = layers.size(); li-- > 0;) {
        auto& l = layers[li];
        if (l.layer && !l.layer->is_visible()) continue;
        // Unlike the transform in draw(), this one has no scale, because p is already in design
        // units.
        Transform2D base = Transform2D::translation(l.layer ? l.layer->offset : Vec2(0.0f));
        for (size_t i = l.roots.size(); i-- > 0;)
            if (Control* h = find_at(l.roots[i], p, base, {})) return h;
    }
    return nullptr;
}

// ---------------------------------------------------------------- input

const InputMap& UiRoot::map() const {
    const InputMap& m = _map ? *_map : Input::singleton().map();
    // The choice is between whole maps, with no merging: a map without kUiAccept is set aside
    // entirely, including other interface actions it may define.
    return m.has_action(kUiAccept) ? m : _builtin;
}

bool UiRoot::event_is_action_pressed(const InputEvent& ev, const char* action, bool allow_echo) const {
    return map().event_is_action_pressed(ev, action, allow_echo);
}

void UiRoot::set_hovered(Control* c) {
    Control* old = _hovered.get();
    if (old == c) return;
    // Set before the signals go out, so a handler that asks for the hovered control gets the new
    // one.
    _hovered = c;
    _hover_time = 0.0f;
    _tooltip_text.clear();
    if (old) {
        old->_hovered = false;
        old->queue_redraw();
        old->mouse_exited.emit();
    }
    if (c) {
        c->_hovered = true;
        c->queue_redraw();
        c->mouse_entered.emit();
    }
}

// Offers the event to the control under the point and up its parents; controls that let it
// pass hand it on, and when nobody takes it the search goes on beneath them.
bool UiRoot::deliver_mouse(const InputEvent& ev, Vec2 p, Control** consumer) {
    // Holds the controls that were already offered this event. find_at() skips them, so the next
    // round reaches what lies beneath, and no control gets the event twice.
    std::vector<Control*> seen;
    bool wheel = ev.type == InputEventType::mouse_button && ev.button >= MOUSE_BUTTON_WHEEL_UP &&
                 ev.button <= MOUSE_BUTTON_WHEEL_RIGHT;
    Control* stopper = nullptr;
    for (int round = 0; round < 8; ++round) {
        Control* hit = nullptr;
        {
            // Collected anew in each round, because a handler called in the round before may have
            // changed the tree.
            auto layers = collect_layers();
            for (size_t li = layers.size(); li-- > 0 && !hit;) {
                auto& l = layers[li];
                if (l.layer && !l.layer->is_visible()) continue;
                Transform2D base = Transform2D::translation(l.layer ? l.layer->offset : Vec2(0.0f));
                for (size_t i = l.roots.size(); i-- > 0 && !hit;) hit = find_at(l.roots[i], p, base, seen);
            }
        }
        if (!hit) return false;
        if (round == 0 && ev.type == InputEventType::mouse_motion) set_hovered(hit);
        for (Control* c = hit; c; c = c->get_parent_control()) {
            if (c->mouse_filter == Control::MOUSE_FILTER_IGNORE || !c->can_process()) continue;
            if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
            seen.push_back(c);
            WeakRef<Control> w(c);
            c->_accepted = false;
            c->_call_gui_input(localised(ev, c, p));
            if (!w.get()) return true;  // freed by its own handler: it used the event
            if (c->_accepted) {
                if (consumer) *consumer = c;
                return true;
            }
            // The wheel goes on up past controls that stop it, so a list of buttons still
            // scrolls; it ends at the first one that uses it.
            if (c->mouse_filter == Control::MOUSE_FILTER_STOP) {
                if (!wheel) {
                    if (consumer) *consumer = c;
                    return true;
                }
                // Remembers the first control that would have stopped the wheel. If no parent uses
                // the wheel either, this one counts as the consumer and nothing beneath gets it.
                if (!stopper) stopper = c;
            }
        }
        if (stopper) {
            if (consumer) *consumer = stopper;
            return true;
        }
    }
    return false;
}

bool UiRoot::mouse_event(const InputEvent& ev) {
    // While the mouse is captured the interface leaves all mouse events alone.
    if (Input::singleton().get_mouse_mode() == MouseMode::captured) return false;
    Vec2 p = window_to_design(ev.position);
    if (ev.type == InputEventType::mouse_motion) {
        // Jitter of up to half a unit doesn't restart the tooltip delay.
        if (glm::length(p - _mouse) > 0.5f) {
            _hover_time = 0.0f;
            _tooltip_text.clear();
        }
        _mouse = p;
        // While a button is held, motion goes to the control that took the press, even outside its
        // rect, so a drag isn't lost. Hover stays as it was meanwhile.
        if (Control* cap = _mouse_capture.get()) {
            cap->_accepted = false;
            cap->_call_gui_input(localised(ev, cap, p));
            return true;
        }
        Control* top = control_at(p);
        set_hovered(top);
        if (!top) return false;
        return deliver_mouse(ev, p, nullptr);
    }
    _mouse = p;
    bool wheel = ev.button >= MOUSE_BUTTON_WHEEL_UP && ev.button <= MOUSE_BUTTON_WHEEL_RIGHT;
    if (!ev.pressed && !wheel) {
        if (Control* cap = _mouse_capture.get()) {
            WeakRef<Control> w(cap);
            cap->_accepted = false;
            cap->_call_gui_input(localised(ev, cap, p));
            // The capture lasts until no button is held: after left and right are pressed,
            // releasing one keeps it. The weak reference covers a handler that frees its own
            // control.
            if (w.get() && (ev.button_mask == 0)) _mouse_capture.reset();
            else if (!w.get()) _mouse_capture.reset();
            return true;
        }
        return deliver_mouse(ev, p, nullptr);
    }
    Control* consumer = nullptr;
    bool used = deliver_mouse(ev, p, &consumer);
    // Wheel events come without a drag to follow, so they don't capture. The consumer is still
    // null when the control was freed by its handler, and then nothing is captured or focused.
    if (ev.pressed && !wheel && consumer) {
        _mouse_capture = consumer;
        // A left press focuses the nearest control upwards that has a focus mode. The search ends
        // there even if that control can't take focus just now.
        if (ev.button == MOUSE_BUTTON_LEFT)
            for (Control* c = consumer; c; c = c->get_parent_control())
                if (c->focus_mode != Control::FOCUS_NONE) {
                    if (c->can_take_focus()) c->grab_focus();
                    break;
                }
    }
    return used;
}

bool UiRoot::focus_event(const InputEvent& ev) {
    Control* f = _focus.get();
    if (!f || !f->is_visible_in_tree() || !f->can_process()) return false;
    WeakRef<Control> w(f);
    // The focused control gets the event first, and focus moves only if it doesn't accept. That
    // lets a control keep a direction for its own use.
    f->_accepted = false;
    f->_call_gui_input(ev);
    if (!w.get() || f->_accepted) return true;
    static const struct {
        const char* action;
        Vec2 dir;
    } nav[4] = {{kUiUp, {0, -1}}, {kUiDown, {0, 1}}, {kUiLeft, {-1, 0}}, {kUiRight, {1, 0}}};
    for (int i = 0; i < 4; ++i) {
        bool hit;
        if (ev.type == InputEventType::joy_axis) {
            // A stick streams motion: only the crossing into the direction counts.
            auto m = map().match(ev, nav[i].action);
            if (!m) continue;
            // With pressed running true, true, false, true over four stick events, focus moves on
            // the first and the last. An event that doesn't match the action leaves its held state
            // untouched.
            hit = m->pressed && !_axis_held[i];
            _axis_held[i] = m->pressed;
        } else {
            // Echoes are allowed, so holding a key keeps moving the focus.
            hit = map().event_is_action_pressed(ev, nav[i].action, true);
        }
        if (!hit) continue;
        if (Control* next = find_focus_neighbor(f, nav[i].dir)) {
            next->grab_focus();
            return true;
        }
    }
    return false;
}

bool UiRoot::gui_input(const InputEvent& ev) {
    if (is_mouse(ev)) return mouse_event(ev);
    switch (ev.type) {
        case InputEventType::key:
        case InputEventType::joy_button:
        case InputEventType::joy_axis:
        case InputEventType::action: return focus_event(ev);
        default: return false;
    }
}

// ---------------------------------------------------------------- focus

void UiRoot::set_focus(Control* c) {
    Control* old = _focus.get();
    if (old == c) return;
    _focus = c;
    if (old) {
        old->queue_redraw();
        old->focus_exited.emit();
    }
    if (c) {
        c->queue_redraw();
        c->focus_entered.emit();
        // Goes from the inside outwards, so with nested ScrollContainers the inner one scrolls
        // first and the outer one measures the control where it has ended up.
        for (Control* p = c->get_parent_control(); p; p = p->get_parent_control()) p->_on_focus_descendant(c);
    }
}

Control* UiRoot::find_focus_neighbor(Control* from, Vec2 dir) const {
    if (!from) return nullptr;
    // Climbs to the topmost control, which bounds the search: focus moves only among controls
    // under the same root.
    Control* top = from;
    while (Control* p = top->get_parent_control()) top = p;
    Rect2 fr = from->get_global_rect();
    Vec2 fc = fr.center();
    Vec2 lat(std::fabs(dir.y), std::fabs(dir.x));  // the axis across the direction
    // Edges are measured along dir, so a larger value is always farther ahead. Going left, a rect
    // from x 100 to 150 has its far edge at -100 and its near edge at -150.
    auto far_edge = [&](const Rect2& r) { return glm::dot(dir.x + dir.y > 0 ? r.end() : r.position, dir); };
    auto near_edge = [&](const Rect2& r) { return glm::dot(dir.x + dir.y > 0 ? r.position : r.end(), dir); };
    Control* best = nullptr;
    float best_score = 1e30f;
    auto consider = [&](Control* c) {
        if (c == from || !c->can_take_focus() || !c->is_visible_in_tree() || !c->can_process()) return;
        Rect2 cr = c->get_global_rect();
        // A candidate's centre must lie ahead, and it must reach beyond the current control's far
        // edge.
        if (glm::dot(cr.center() - fc, dir) <= 0.5f || far_edge(cr) <= far_edge(fr) + 0.01f) return;
        float gap = std::max(0.0f, near_edge(cr) - far_edge(fr));
        float a0 = glm::dot(fr.position, lat), a1 = glm::dot(fr.end(), lat);
        float b0 = glm::dot(cr.position, lat), b1 = glm::dot(cr.end(), lat);
        // Zero when the two overlap across the direction, otherwise the distance between them on
        // that axis.
        float side = std::max(0.0f, std::max(b0 - a1, a0 - b1));
        // Lower is better, and a sideways step costs three times a forward one. Going down, a
        // control straight below at gap 40 scores 40 and beats one at gap 10 but 20 aside, which
        // scores at least 70. The centre offset mainly separates near ties.
        float score = gap + side * 3.0f + std::fabs(glm::dot(cr.center() - fc, lat)) * 0.01f;
        // The strict comparison keeps the first control in tree order when scores are equal.
        if (score < best_score) best_score = score, best = c;
    };
    consider(top);
    top->for_each_descendant([&](Node* n) {
        if (auto c = dynamic_cast<Control*>(n)) consider(c);
    });
    return best;
}

// Lets go of focus, hover and mouse capture when their control is n itself or lies below it. Focus
// and hover go through their setters, so the exit signals are sent and the tooltip is cleared; the
// capture is simply dropped.
void UiRoot::_on_hidden(Node* n) {
    auto inside = [&](Control* c) { return c && (c == n || n->is_ancestor_of(c)); };
    if (inside(_focus.get())) set_focus(nullptr);
    if (inside(_hovered.get())) set_hovered(nullptr);
    if (inside(_mouse_capture.get())) _mouse_capture.reset();
}

}  // namespace eng
