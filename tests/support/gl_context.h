// A GL 3.3 core context for render tests: a hidden window on SDL's offscreen driver (no X
// server needed). Tests skip when the machine cannot give one.
#pragma once

#include <string>

namespace eng {
class Renderer;
}

namespace support {

class GLContext {
public:
    // Opens the window (w x h, with a 24-bit depth buffer) and makes its context current.
    explicit GLContext(int w = 64, int h = 64);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    explicit operator bool() const { return _context != nullptr; }
    // Why there is no context ("" when there is one).
    const std::string& error() const { return _error; }
    void make_current();

private:
    void* _window = nullptr;
    void* _context = nullptr;
    bool _video = false;
    std::string _error;
};

// One context and an initialised renderer kept for the whole test binary; null when the
// machine cannot give them (the reason is printed once). Made current on every call.
eng::Renderer* shared_renderer();

}  // namespace support
