// Children filling the rect less four margins (theme constants margin_left ... margin_bottom);
// a centring container giving children their minimum size in the middle; a panel container
// drawing its "panel" style box around children laid in its content rect; and a plain panel.
#pragma once

#include "engine/ui/container.h"

namespace eng {

class MarginContainer : public Container {
public:
    MarginContainer() : Container("MarginContainer") {}
    const char* get_class() const override { return "MarginContainer"; }
    // Shorthand for the four constant overrides.
    void set_margins(int left, int top, int right, int bottom);
    void set_margin_all(int m) { set_margins(m, m, m, m); }
    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"MarginContainer"};
        return types;
    }

private:
    Rect2 inner() const;
};

class CenterContainer : public Container {
public:
    CenterContainer() : Container("CenterContainer") {}
    const char* get_class() const override { return "CenterContainer"; }
    // Children centred on the top-left corner instead of the middle.
    bool use_top_left = false;
    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"CenterContainer"};
        return types;
    }
};

class PanelContainer : public Container {
public:
    PanelContainer() : Container("PanelContainer") { mouse_filter = MOUSE_FILTER_STOP; }
    const char* get_class() const override { return "PanelContainer"; }
    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"PanelContainer"};
        return types;
    }
};

class Panel : public Control {
public:
    Panel() : Control("Panel") {}
    const char* get_class() const override { return "Panel"; }
    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"Panel"};
        return types;
    }
};

}  // namespace eng
