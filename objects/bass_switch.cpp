// The Bass Drop switch: its disc and cap, the press by a near enough Bass Drop, and the beam
// of light a marker may ask for.
#include "objects/bass_switch.h"

#include "dress/dress_kit.h"
#include "engine/physics/shape3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/task/tween.h"
#include "greybox/map_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

using eng::Color;
using eng::Vec3;

BassSwitch::BassSwitch() { set_name("Switch"); }

// A null marker reads as an empty object, which is static because m is a reference and must
// outlive the branch. The marker itself is kept on the switch, since on_slam looks up its "beam"
// key later.
std::unique_ptr<BassSwitch> BassSwitch::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto s = std::make_unique<BassSwitch>();
    s->marker = marker;
    s->set_name("Switch_" + valid_node_name(MarkerKeys::id(m)));
    s->set_position(MarkerKeys::pos(m));
    return s;
}

void BassSwitch::_ready() {
    _build();
    add_to_group("slammable");
}

void BassSwitch::_build() {
    if (_built) return;
    _built = true;
    eng::Transform3D up;
    up.origin = Vec3(0.0f, 0.2f, 0.0f);
    add_shape(std::make_shared<eng::CylinderShape3D>(1.2f, 0.4f), up);
    add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* base) {
        base->set_name("Base");
        base->set_position(up.origin);
        base->material_override = DressKit::std(Color::html("30303a"));
    }, std::make_shared<eng::CylinderMesh>(1.2f, 1.3f, 0.4f, 24));
    // The cap changes colour when pressed, so it has a material of its own.
    _cap_mat = std::make_shared<eng::StandardMaterial3D>(Color::html(CAP_COL));
    _cap_mat->emission_enabled = true;
    _cap_mat->emission = Color::html(CAP_GLOW);
    // The lambda's parameter hides the member of the same name, which is assigned only when
    // add_with returns.
    _cap = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* _cap) {
        _cap->set_name("Cap");
        _cap->set_position({0.0f, CAP_UP, 0.0f});
        _cap->material_override = _cap_mat;
    }, std::make_shared<eng::CylinderMesh>(0.8f, 0.85f, 0.3f, 24));
}

// Height is ignored, so only the flat distance counts. With radius 3.0 a landing up to and
// including 4.2 m away presses.
bool BassSwitch::on_slam(const Vec3& pos, double radius) {
    if (is_pressed) return false;
    const Vec3 me = get_global_position();
    const double flat = std::hypot(double(pos.x - me.x), double(pos.z - me.z));
    if (flat > radius + REACH) return false;
    // Set before the signal goes out, so a listener that slams again gets false and the switch
    // cannot fire twice.
    is_pressed = true;
    _build();
    _cap->set_position({0.0f, CAP_DOWN, 0.0f});
    _cap_mat->albedo_color = Color::html(PRESSED_COL);
    _cap_mat->emission = Color::html(PRESSED_GLOW);
    if (marker && MapData::has(*marker, "beam")) _light_beam(beam_colour(MapData::text(*marker, "beam")));
    // Emitted last, when the cap has sunk and the beam nodes exist, so listeners see the finished
    // state.
    pressed.emit(this);
    return true;
}

// The tube is 60 m high and centred at 30.5, so it runs from 0.5 to 60.5 above the switch. It has
// no end caps and is drawn from both sides. Any alpha in the colour is replaced, since the fade
// owns that channel; the lamp at the foot is at full strength at once.
void BassSwitch::_light_beam(const Color& c) {
    auto mesh = std::make_shared<eng::CylinderMesh>(2.2f, 0.5f, 60.0f, 24);
    mesh->cap_top = mesh->cap_bottom = false;
    _beam_mat = std::make_shared<eng::StandardMaterial3D>(c.with_alpha(0.0f));
    _beam_mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    _beam_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    _beam_mat->blend_mode = eng::StandardMaterial3D::BLEND_MODE_ADD;
    _beam_mat->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
    _beam_mat->cast_shadows = false;
    _beam = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* _beam) {
        _beam->set_name("Beam");
        _beam->set_position({0.0f, 30.5f, 0.0f});
        _beam->material_override = _beam_mat;
        _beam->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    }, mesh);
    _beam_light = add_with<eng::OmniLight3D>([&](eng::OmniLight3D* _beam_light) {
        _beam_light->set_name("BeamLight");
        _beam_light->light_color = c;
        _beam_light->light_energy = 3.0f;
        _beam_light->omni_range = 8.0f;
        _beam_light->set_position({0.0f, 1.5f, 0.0f});
    });
    // Outside the tree the fade is skipped and the beam takes its final alpha directly.
    if (!is_inside_tree()) {
        _beam_mat->albedo_color.a = float(BEAM_ALPHA);
        return;
    }
    // The lambda holds its own shared pointer, so the material lives as long as the tween writes
    // to it.
    auto mat = _beam_mat;
    eng::create_tween(this)->tween_property<double>([mat](const double& a) { mat->albedo_color.a = float(a); }, 0.0,
                                                    BEAM_ALPHA, BEAM_FADE);
}

Color BassSwitch::beam_colour(const std::string& text) {
    // The colour names map makers are likely to write; anything else is read as a code.
    static const std::map<std::string, const char*> NAMES = {
        {"white", "ffffff"},   {"black", "000000"},   {"red", "ff0000"},        {"green", "00ff00"},
        {"blue", "0000ff"},    {"yellow", "ffff00"},  {"cyan", "00ffff"},       {"aqua", "00ffff"},
        {"magenta", "ff00ff"}, {"fuchsia", "ff00ff"}, {"orange", "ffa500"},     {"purple", "800080"},
        {"violet", "ee82ee"},  {"pink", "ffc0cb"},    {"hotpink", "ff69b4"},    {"gold", "ffd700"},
        {"lime", "00ff00"},    {"teal", "008080"},    {"turquoise", "40e0d0"},  {"navy", "000080"},
        {"silver", "c0c0c0"},  {"gray", "808080"},    {"grey", "808080"},       {"crimson", "dc143c"},
        {"coral", "ff7f50"},   {"salmon", "fa8072"},  {"deepskyblue", "00bfff"}, {"skyblue", "87ceeb"},
        {"indigo", "4b0082"},  {"orchid", "da70d6"},  {"tomato", "ff6347"},     {"chartreuse", "7fff00"},
    };
    // Whitespace is dropped anywhere and letters are lowered before the lookup: "Hot Pink" becomes
    // "hotpink" and gives ff69b4. The unsigned char casts matter because isspace and tolower are
    // undefined for negative values, which bytes beyond ASCII can be.
    std::string key;
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch))) key += char(std::tolower(static_cast<unsigned char>(ch)));
    if (auto it = NAMES.find(key); it != NAMES.end()) return Color::html(it->second);
    return Color::html(key.c_str());
}
