// Base of the layout containers: a container places its visible child controls itself each
// layout pass (children's anchors are ignored), honouring their size flags.
#pragma once

#include "engine/ui/control.h"

namespace eng {

class Container : public Control {
public:
    Container() : Control("Container") { mouse_filter = MOUSE_FILTER_PASS; }
    explicit Container(std::string name) : Control(std::move(name)) { mouse_filter = MOUSE_FILTER_PASS; }
    const char* get_class() const override { return "Container"; }

    // Places a child in a cell: filled, or at its minimum size at the begin, centre or end.
    void fit_child_in_rect(Control* child, const Rect2& r);
    // Visible child controls, in order.
    std::vector<Control*> layout_children() const;

    bool _is_container() const override { return true; }
    void _layout_children() override;
    virtual void _sort_children() {}

    Signal<> sort_children;
};

}  // namespace eng
