// Base of shared resources (materials, meshes, textures, streams): held by std::shared_ptr
// so one material changed at run time changes everywhere it is used.
#pragma once

#include <memory>
#include <string>

namespace eng {

class Resource : public std::enable_shared_from_this<Resource> {
public:
    virtual ~Resource() = default;
    std::string resource_name;
};

template <class T>
using Ref = std::shared_ptr<T>;

}  // namespace eng
