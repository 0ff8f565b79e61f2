// Canvas layers: visibility, and making sure the tree has an interface root.
#include "engine/ui/canvas_layer.h"

#include "engine/ui/ui_root.h"

namespace eng {

void CanvasLayer::set_visible(bool v) {
    if (v == _visible) return;
    _visible = v;
    visibility_changed.emit();
    if (!v)
        if (UiRoot* ui = UiRoot::find(get_tree())) ui->_on_hidden(this);
}

void CanvasLayer::_enter_tree() { UiRoot::of(*get_tree()); }

}  // namespace eng
