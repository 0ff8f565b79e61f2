// A value in a range, snapped to a step: Range holds it, HSlider shows it as a track, a
// filled part and a grabber (the theme's icons when it has them), moved by clicks, drags
// and ui_left / ui_right while focused.
#pragma once

#include "engine/ui/control.h"

namespace eng {

class Range : public Control {
public:
    Range() : Control("Range") {}
    explicit Range(std::string name) : Control(std::move(name)) {}
    const char* get_class() const override { return "Range"; }

    double min_value = 0.0;
    double max_value = 100.0;
    double step = 1.0;  // 0: continuous
    double value = 0.0;

    void set_min(double v) {
        min_value = v;
        set_value(value);
    }
    void set_max(double v) {
        max_value = v;
        set_value(value);
    }
    void set_step(double s) { step = s; }
    // Clamped and snapped; emits value_changed when the value changes.
    void set_value(double v);
    void set_value_no_signal(double v);
    double get_value() const { return value; }
    // 0..1 within the range.
    double get_as_ratio() const;
    void set_as_ratio(double r) { set_value(min_value + r * (max_value - min_value)); }

    Signal<double> value_changed;

protected:
    double snapped(double v) const;
};

class HSlider : public Range {
public:
    HSlider() : Range("HSlider") {
        focus_mode = FOCUS_ALL;
        mouse_filter = MOUSE_FILTER_STOP;
    }
    const char* get_class() const override { return "HSlider"; }

    bool editable = true;

    Vec2 get_minimum_size() const override;
    void _gui_input(const InputEvent& ev) override;
    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"HSlider"};
        return types;
    }

    bool _dragging = false;

private:
    Vec2 grabber_size() const;
    void set_from_x(float x);
};

}  // namespace eng
