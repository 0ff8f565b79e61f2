// A screen layer: the controls below it are drawn and take input in the order of `layer`
// (higher on top), above the default canvas (layer 0) when positive. Each layer is shown or
// hidden as a whole and, being a node, has its own process mode.
#pragma once

#include "engine/render/canvas_types.h"
#include "engine/scene/node.h"

namespace eng {

class CanvasLayer : public Node {
public:
    CanvasLayer() : Node("CanvasLayer") {}
    explicit CanvasLayer(int layer_, std::string name = "CanvasLayer") : Node(std::move(name)), layer(layer_) {}
    const char* get_class() const override { return "CanvasLayer"; }

    int layer = 1;
    // Moves everything on the layer, in design pixels.
    Vec2 offset{0.0f};

    void set_layer(int l) { layer = l; }
    int get_layer() const { return layer; }
    void set_visible(bool v);
    bool is_visible() const { return _visible; }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }

    void _enter_tree() override;

    Signal<> visibility_changed;
    bool _visible = true;
};

}  // namespace eng
