// Themes: fonts, font sizes, colours, constants, style boxes and icons by (type, name), with
// a default font and size. Controls look theirs up through their ancestors, then fall back to
// the engine's default theme.
#pragma once

#include "engine/render/font.h"
#include "engine/render/texture.h"
#include "engine/ui/style_box.h"

#include <map>
#include <string>

namespace eng {

class Theme : public Resource {
public:
    void set_default_font(Ref<Font> f) {
        _default_font = std::move(f);
        _changed();
    }
    const Ref<Font>& get_default_font() const { return _default_font; }
    // -1: not set here.
    void set_default_font_size(int s) {
        _default_font_size = s;
        _changed();
    }
    int get_default_font_size() const { return _default_font_size; }

    void set_font(const std::string& name, const std::string& type, Ref<Font> f) {
        _fonts[key(type, name)] = std::move(f);
        _changed();
    }
    void set_font_size(const std::string& name, const std::string& type, int s) {
        _sizes[key(type, name)] = s;
        _changed();
    }
    void set_color(const std::string& name, const std::string& type, const Color& c) {
        _colors[key(type, name)] = c;
        _changed();
    }
    void set_constant(const std::string& name, const std::string& type, int v) {
        _consts[key(type, name)] = v;
        _changed();
    }
    void set_stylebox(const std::string& name, const std::string& type, Ref<StyleBox> s) {
        _styles[key(type, name)] = std::move(s);
        _changed();
    }
    void set_icon(const std::string& name, const std::string& type, Ref<Texture2D> t) {
        _icons[key(type, name)] = std::move(t);
        _changed();
    }

    // Counts the changes to every theme and to every control's own overrides, so a look-up
    // kept from before can tell whether it may have gone stale.
    static uint64_t revision() { return _revision; }
    static void _changed() { ++_revision; }

    const Ref<Font>* find_font(const std::string& name, const std::string& type) const { return find(_fonts, type, name); }
    const int* find_font_size(const std::string& name, const std::string& type) const { return find(_sizes, type, name); }
    const Color* find_color(const std::string& name, const std::string& type) const { return find(_colors, type, name); }
    const int* find_constant(const std::string& name, const std::string& type) const { return find(_consts, type, name); }
    const Ref<StyleBox>* find_stylebox(const std::string& name, const std::string& type) const {
        return find(_styles, type, name);
    }
    const Ref<Texture2D>* find_icon(const std::string& name, const std::string& type) const { return find(_icons, type, name); }

    // The engine's own look: plain grey boxes, DejaVu Sans at 16.
    static const Ref<Theme>& get_default();

private:
    static std::string key(const std::string& type, const std::string& name) { return type + "/" + name; }
    // Look-ups run for every control every frame: the key is built in a buffer kept between
    // calls instead of a new string each time.
    template <class M>
    static const typename M::mapped_type* find(const M& m, const std::string& type, const std::string& name) {
        if (m.empty()) return nullptr;
        thread_local std::string k;
        k.assign(type).append(1, '/').append(name);
        auto it = m.find(k);
        return it == m.end() ? nullptr : &it->second;
    }
    inline static uint64_t _revision = 1;
    Ref<Font> _default_font;
    int _default_font_size = -1;
    std::map<std::string, Ref<Font>> _fonts;
    std::map<std::string, int> _sizes;
    std::map<std::string, Color> _colors;
    std::map<std::string, int> _consts;
    std::map<std::string, Ref<StyleBox>> _styles;
    std::map<std::string, Ref<Texture2D>> _icons;
};

}  // namespace eng
