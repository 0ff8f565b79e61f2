// Loading of canvas shader bodies and parameter reads; compiling is the renderer's.
#include "engine/render/canvas_shader.h"

#include "engine/io/files.h"

#include <fstream>
#include <sstream>

namespace eng {

// Reads a shader body into a CanvasShader without touching GL, hands the program name over for
// later deletion when the shader dies, and converts material parameters to float.
void canvas_defer_program_delete(unsigned name);

CanvasShader::~CanvasShader() { canvas_defer_program_delete(_program); }

Ref<CanvasShader> CanvasShader::load(const std::string& path) {
    std::optional<std::string> text = read_file(path);
    if (!text) return nullptr;
    auto s = std::make_shared<CanvasShader>(*text);
    s->resource_name = path;
    return s;
}

float CanvasMaterial::get_float(const std::string& name, float def) const {
    auto p = get_shader_parameter(name);
    if (!p) return def;
    if (auto f = std::get_if<float>(p)) return *f;
    // An int is widened, so 3 reads as 3.0; other types give def.
    if (auto i = std::get_if<int>(p)) return float(*i);
    return def;
}

}  // namespace eng
