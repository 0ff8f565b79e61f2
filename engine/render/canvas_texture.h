// Textures that live with the canvas and 3D text rather than with the resource system (font
// atlas pages): they hand a renderer their GL name themselves. Pictures are Texture2D.
#pragma once

#include "engine/render/canvas_types.h"
#include "engine/scene/resource.h"

#include <cstdint>

namespace eng {

class CanvasTexture : public Resource {
public:
    // Size in pixels; (0, 0) when there is nothing to show.
    virtual Vec2 get_size() const = 0;
    // The GL texture name, uploading or refreshing it when needed; 0 when none. Called only
    // by renderers with a current GL context.
    virtual unsigned gl_texture() = 0;
    // Render targets are stored bottom row first.
    virtual bool is_flipped_y() const { return false; }
};

// GL names to delete once a context is current again; textures are often freed without one.
void canvas_defer_texture_delete(unsigned name);
void canvas_flush_texture_deletes();

}  // namespace eng
