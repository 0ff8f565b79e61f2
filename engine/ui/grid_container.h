// A grid filled row by row: column widths and row heights are the largest minimum in each;
// columns (rows) holding a child that expands share the extra room.
#pragma once

#include "engine/ui/container.h"

namespace eng {

class GridContainer : public Container {
public:
    GridContainer() : Container("GridContainer") {}
    const char* get_class() const override { return "GridContainer"; }

    int columns = 1;
    void set_columns(int c) {
        columns = std::max(1, c);
        update_minimum_size();
    }

    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"GridContainer"};
        return types;
    }

private:
    void measure(std::vector<float>& col_w, std::vector<float>& row_h, std::vector<bool>& col_x,
                 std::vector<bool>& row_x) const;
};

}  // namespace eng
