// The loading screen and iris service: its screen layer, the close and open of the iris on
// tweens that run while paused, the loading progress and the frame forced from inside a
// blocking build.
#include "core/transition.h"

#include "core/input_setup.h"
#include "engine/io/json.h"
#include "engine/io/paths.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using eng::Color;
using eng::Control;
using eng::Tween;

namespace {

// Set by the constructor and cleared by the destructor of the same object.
Transition* g_transition = nullptr;

// Used when the iris file is missing, so a travel still covers the screen: the plain hole.
const char* kIrisFallback = R"(uniform float r = 1.5;
uniform vec2 centre = vec2(0.5, 0.5);
uniform vec4 tint = vec4(0.1, 0.05, 0.2, 1.0);
uniform float t = 0.0;
void fragment() {
    vec2 p = vec2(SCREEN_UV.x, 1.0 - SCREEN_UV.y);
    float aspect = SCREEN_PIXEL_SIZE.y / SCREEN_PIXEL_SIZE.x;
    float d = length(vec2((p.x - centre.x) * aspect, p.y - centre.y));
    COLOR = vec4(tint.rgb, tint.a * step(r, d));
}
)";

// A missing file and an unreadable one both give empty text, which the constructor takes as its
// cue for the fallback shader.
std::string read_data_text(const std::string& relative) {
    auto p = eng::data_path(relative);
    if (!p) return {};
    return eng::read_file(*p).value_or("");
}

// A control placed by offsets from the screen centre.
void place_centred(Control* c, float left, float top, float right, float bottom) {
    for (eng::Side s : {eng::SIDE_LEFT, eng::SIDE_TOP, eng::SIDE_RIGHT, eng::SIDE_BOTTOM}) c->set_anchor(s, 0.5f);
    c->set_offset(eng::SIDE_LEFT, left);
    c->set_offset(eng::SIDE_TOP, top);
    c->set_offset(eng::SIDE_RIGHT, right);
    c->set_offset(eng::SIDE_BOTTOM, bottom);
}

std::unique_ptr<eng::Label> centred_label(int size, const Color& colour, float left, float right, float top) {
    auto l = UIStyle::label("", size, colour);
    l->set_horizontal_alignment(eng::HAlign::CENTER);
    // Top is passed as bottom too, so the offsets fix the width and the top edge and add no height
    // of their own.
    place_centred(l.get(), left, top, right, top);
    return l;
}

}  // namespace

std::string Transition::IRIS;

Transition::Transition() : eng::Node("Transition") {
    set_process_mode(PROCESS_MODE_ALWAYS);
    // The text is static, so a later instance reuses it. It must be filled before build(), which
    // makes the shader from it.
    if (IRIS.empty()) IRIS = read_data_text(IRIS_PATH);
    if (IRIS.empty()) {
        std::fprintf(stderr, "[Transition] %s is missing; the iris has no wobble\n", IRIS_PATH.c_str());
        IRIS = kIrisFallback;
    }
    build();
    g_transition = this;
}

Transition::~Transition() {
    // A newer instance may have taken the pointer over; destroying the older one must not clear
    // it.
    if (g_transition == this) g_transition = nullptr;
}

Transition* Transition::instance() { return g_transition; }

Transition* Transition::install(eng::SceneTree& tree) {
    // A service living in another tree is not reused: a new one is made, and its constructor takes
    // over the pointer.
    if (g_transition && g_transition->get_tree() == &tree) return g_transition;  // one per run
    auto* t = tree.get_root()->add<Transition>();
    return t;
}

void Transition::_ready() { set_process_mode(PROCESS_MODE_ALWAYS); }

void Transition::build() {
    // Children are added in drawing order: the iris lies lowest, then the background, then the
    // portrait and texts. finish() relies on this to keep the iris hidden behind the loading
    // screen while it fills.
    _layer = add<eng::CanvasLayer>(LAYER, "TransitionLayer");
    _root = _layer->add_with<Control>([&](Control* _root) {
        _root->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
        _root->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    }, "Root");

    _iris_mat = std::make_shared<eng::CanvasMaterial>(std::make_shared<eng::CanvasShader>(IRIS));
    _iris_mat->set_shader_parameter("r", R_DEFAULT);
    _iris_mat->set_shader_parameter("tint", _tint);
    _iris_mat->set_shader_parameter("t", 0.0f);
    _iris = _root->add_with<eng::ColorRect>([&](eng::ColorRect* _iris) {
        _iris->set_name("Iris");
        _iris->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
        _iris->mouse_filter = Control::MOUSE_FILTER_IGNORE;
        _iris->material = _iris_mat;
    }, Color(1, 1, 1, 1));

    _bg = _root->add_with<eng::ColorRect>([&](eng::ColorRect* _bg) {
        _bg->set_name("Background");
        _bg->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
        _bg->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    }, BACKGROUND);

    auto portrait_owner = std::make_unique<eng::TextureRect>();
    _portrait = portrait_owner.get();
    _portrait->set_name("Portrait");
    _portrait->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    _portrait->set_expand_mode(eng::TextureRect::EXPAND_IGNORE_SIZE);
    _portrait->set_stretch_mode(eng::TextureRect::STRETCH_KEEP_ASPECT_CENTERED);
    // 460 wide and 700 high, with its middle 70 above the screen centre, which leaves room for the
    // percentage below.
    place_centred(_portrait, -230, -420, 230, 280);
    if (eng::ImageTexture::exists(PORTRAIT)) _portrait->set_texture(eng::ImageTexture::load(PORTRAIT));
    // The progress goes to the material even without the shader, so it is always readable.
    _fill_mat = std::make_shared<eng::CanvasMaterial>();
    // Without the fill shader the portrait keeps no material and shows whole; the percentage still
    // tells the progress.
    if (auto p = eng::data_path(FILL_PATH))
        if ((_fill_mat->shader = eng::CanvasShader::load(p->string()))) _portrait->material = _fill_mat;
    // The parent takes ownership here, and the raw pointer kept in _portrait stays good as long as
    // the parent holds the child. The labels below follow the same pattern.
    _root->add(std::move(portrait_owner));

    auto percent_owner = centred_label(96, UIStyle::GOLD, -300, 300, 300);
    _percent = percent_owner.get();
    _percent->set_name("Percent");
    _root->add(std::move(percent_owner));
    auto title_owner = centred_label(54, UIStyle::GOLD, -700, 700, -500);
    _title = title_owner.get();
    _title->set_name("Title");
    _root->add(std::move(title_owner));
    auto step_owner = centred_label(26, STEP_COLOUR, -500, 500, 420);
    _step = step_owner.get();
    _step->set_name("Step");
    _root->add(std::move(step_owner));

    // Everything starts hidden; each operation shows the parts it needs.
    for (Control* c : std::initializer_list<Control*>{_iris, _bg, _portrait, _percent, _title, _step}) c->hide();
    _layer->hide();
    _draw_progress();
}

float Transition::iris_radius() const { return _iris_mat->get_float("r", R_DEFAULT); }

void Transition::_set_r(float r) {
    _iris_mat->set_shader_parameter("r", r);
    // The time moves on only when the radius is set, so the wobble runs during a close or open and
    // stands still between them.
    const double now = _clock ? _clock() : double(InputSetup::now_msec()) / 1000.0;
    _iris_mat->set_shader_parameter("t", float(now));
}

void Transition::_draw_progress() {
    char text[16];
    // Rounded to the nearest whole: 0.456 shows as 46%.
    std::snprintf(text, sizeof text, "%d%%", int(std::lround(_shown_p * 100.0)));
    _percent->set_text(text);
    _fill_mat->set_shader_parameter("progress", float(_shown_p));
}

// Every operation that starts something calls this first. Without it an older tween would go on
// writing the radius or progress against the new one, and an older routine could later hide the
// layer under it.
void Transition::supersede() {
    if (_tween) _tween->kill();
    _tween.reset();
    if (_run.is_running()) _run.cancel();
    _run = {};
    _finishing = false;
}

void Transition::show_only_iris() {
    _layer->show();
    for (Control* c : std::initializer_list<Control*>{_bg, _portrait, _percent, _title, _step}) c->hide();
    _iris->show();
}

std::shared_ptr<Tween> Transition::new_tween() {
    // Only the latest tween is kept, which is enough for supersede() because finish() runs its two
    // one after the other.
    _tween = eng::create_tween(this);
    _tween->set_pause_mode(Tween::TWEEN_PAUSE_PROCESS);
    return _tween;
}

// --- operations -------------------------------------------------------------------------------

eng::TaskRef Transition::into_bubble(const Color& colour) {
    supersede();
    active = true;
    show_only_iris();
    // A channel of 0.8 becomes 0.36; alpha is set to 1, so the closed iris covers fully whatever
    // alpha was passed in.
    _tint = Color(colour.r * TINT_DARKEN, colour.g * TINT_DARKEN, colour.b * TINT_DARKEN, 1.0f);
    _iris_mat->set_shader_parameter("tint", _tint);
    // Opened before the routine starts, so no frame shows the radius left by the previous run.
    _set_r(R_OPEN);
    _run = eng::start(this, close_iris());
    return _run;
}

eng::Task Transition::close_iris() {
    auto tw = new_tween();
    tw->tween_method([this](const double& r) { _set_r(float(r)); }, R_OPEN, 0.0, CLOSE_TIME)
        .set_trans(Tween::TRANS_SINE)
        .set_ease(Tween::EASE_IN);
    // Nothing is hidden at the end: the iris stays shut at radius 0 and active stays true, keeping
    // the screen covered until loading() or done() follows.
    co_await eng::wait_for(tw);
}

void Transition::loading(const std::string& title, const std::string& sub) {
    supersede();
    active = true;
    // Both values go back to zero, since step() only ever raises the shown one and would otherwise
    // start from the last run's 100%.
    _p = _shown_p = 0.0;
    _layer->show();
    for (Control* c : std::initializer_list<Control*>{_bg, _portrait, _percent, _title, _step}) c->show();
    // The background covers the screen from here on; finish() shows the iris again beneath it.
    _iris->hide();
    _title->set_text(title);
    _step->set_text(sub);
    _draw_progress();
}

void Transition::step(double p, const std::string& what) {
    // Steps reported while only the iris shows, or after the end, are dropped.
    if (!active || !loading_shown()) return;
    _p = std::clamp(p, 0.0, 1.0);
    // The shown value does not fall: after 0.6, a step of 0.4 sets _p to 0.4 but the screen stays
    // at 60%.
    _shown_p = std::max(_shown_p, _p);
    if (!what.empty()) _step->set_text(what);
    _draw_progress();
    // The build that calls this never returns to the main loop: lay out and draw now.
    if (eng::SceneTree* tree = get_tree()) {
        // Layout comes before the draw, so the new texts are measured and placed in the forced
        // frame.
        if (eng::UiRoot* ui = eng::UiRoot::find(tree)) ui->layout();
        tree->request_draw_now();
    }
}

eng::TaskRef Transition::done() {
    if (!active) return {};
    if (_finishing && _run.is_running()) return _run;  // a second done joins the first
    // A close still running is cut off here. The flag is set afterwards because supersede() clears
    // it.
    supersede();
    _finishing = true;
    _run = eng::start(this, finish());
    return _run;
}

eng::Task Transition::finish() {
    // After a bare into_bubble there is nothing to fill, so the iris opens straight away.
    if (loading_shown()) {
        auto fill = new_tween();
        // Never below what a late step may have raised it to.
        fill->tween_method([this](const double& v) {
                _shown_p = std::max(_shown_p, v);
                _draw_progress();
            }, _shown_p, 1.0, FILL_TIME)
            .set_trans(Tween::TRANS_LINEAR);
        // Full progress stays readable for a moment: 0.45 s of filling and 0.25 s of holding make
        // 0.7 s before the iris opens.
        fill->tween_interval(HOLD_TIME);
        // The iris is drawn under the screen already, so its program is ready when it opens.
        _set_r(0.0f);
        _iris->show();
        co_await eng::wait_for(fill);
    }
    show_only_iris();
    // Shut when it takes over from the loading screen, so the world is not bared between the two.
    // It also gives a close that was cut short a defined start.
    _set_r(0.0f);
    auto open = new_tween();
    open->tween_method([this](const double& r) { _set_r(float(r)); }, 0.0, R_OPEN, OPEN_TIME)
        .set_trans(Tween::TRANS_SINE)
        .set_ease(Tween::EASE_OUT);
    co_await eng::wait_for(open);
    // Reached only when the opening has run its course. If another operation takes over, this
    // routine is cancelled before here, and the layer and active stay as the new one set them.
    _iris->hide();
    _layer->hide();
    active = false;
    _finishing = false;
    _tween.reset();
}
