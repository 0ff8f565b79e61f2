// Rows and columns: children one after another with a separation, extra room shared by the
// children that expand (by stretch ratio), or the group aligned when none does.
#pragma once

#include "engine/ui/container.h"

namespace eng {

class BoxContainer : public Container {
public:
    enum AlignmentMode { ALIGNMENT_BEGIN, ALIGNMENT_CENTER, ALIGNMENT_END };
    explicit BoxContainer(bool vertical_, std::string name = "BoxContainer")
        : Container(std::move(name)), vertical(vertical_) {}
    const char* get_class() const override { return "BoxContainer"; }

    bool vertical;
    AlignmentMode alignment = ALIGNMENT_BEGIN;
    void set_alignment(AlignmentMode a) { alignment = a; }
    // The theme constant "separation" unless overridden here.
    int get_separation() const { return get_theme_constant("separation"); }

    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> v{"VBoxContainer", "BoxContainer"}, h{"HBoxContainer", "BoxContainer"};
        return vertical ? v : h;
    }
};

class VBoxContainer : public BoxContainer {
public:
    VBoxContainer() : BoxContainer(true, "VBoxContainer") {}
    const char* get_class() const override { return "VBoxContainer"; }
};

class HBoxContainer : public BoxContainer {
public:
    HBoxContainer() : BoxContainer(false, "HBoxContainer") {}
    const char* get_class() const override { return "HBoxContainer"; }
};

}  // namespace eng
