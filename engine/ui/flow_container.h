// Children in rows that wrap to the width, each at its minimum size, rows aligned (centred
// by default) with gaps between children and rows (theme constants h_separation and
// v_separation, 8 px by default).
#pragma once

#include "engine/ui/container.h"

namespace eng {

class FlowContainer : public Container {
public:
    enum AlignmentMode { ALIGNMENT_BEGIN, ALIGNMENT_CENTER, ALIGNMENT_END };
    FlowContainer() : Container("FlowContainer") {}
    explicit FlowContainer(std::string name) : Container(std::move(name)) {}
    const char* get_class() const override { return "FlowContainer"; }

    AlignmentMode alignment = ALIGNMENT_CENTER;

    // Its height follows the width it was given, so it settles in the second layout round.
    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"HFlowContainer", "FlowContainer"};
        return types;
    }

    struct Row {
        std::vector<Control*> items;
        float width = 0.0f, height = 0.0f;
    };
    std::vector<Row> rows_for(float width) const;
};

class HFlowContainer : public FlowContainer {
public:
    HFlowContainer() : FlowContainer("HFlowContainer") {}
    const char* get_class() const override { return "HFlowContainer"; }
};

}  // namespace eng
