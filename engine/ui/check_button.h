// A toggle button with its text on the left and an on/off switch on the right (the theme's
// "checked"/"unchecked" icons when it has them, else a drawn switch).
#pragma once

#include "engine/ui/button.h"

namespace eng {

class CheckButton : public Button {
public:
    CheckButton() {
        set_name("CheckButton");
        toggle_mode = true;
        alignment = HAlign::LEFT;
    }
    explicit CheckButton(const std::string& text_) : CheckButton() { text = text_; }
    const char* get_class() const override { return "CheckButton"; }

    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"CheckButton", "Button"};
        return types;
    }

protected:
    Vec2 extra_size() const override;
    Vec2 switch_size() const;
};

}  // namespace eng
