// MultiMesh instance storage.
#include "engine/render/multi_mesh.h"

namespace eng {

// Holds instance transforms, colours and custom data in parallel arrays and derives one box around
// the instances. The transform array defines the count that the setters check against; resizing
// empties the colour or custom array while its flag is off. Setters that change something raise
// _version, which get_aabb() compares along with the mesh's geometry version before reusing its
// cached box.
void MultiMesh::set_instance_count(int n) {
    n = std::max(n, 0);
    _transforms.resize(n);
    _colors.resize(use_colors ? n : 0, Color(1, 1, 1, 1));
    _custom.resize(use_custom_data ? n : 0, Color(0, 0, 0, 0));
    ++_version;
}

void MultiMesh::set_instance_transform(int i, const Transform3D& t) {
    if (i < 0 || i >= (int)_transforms.size()) return;
    _transforms[i] = t;
    ++_version;
}

Transform3D MultiMesh::get_instance_transform(int i) const {
    return i >= 0 && i < (int)_transforms.size() ? _transforms[i] : Transform3D{};
}

void MultiMesh::set_instance_color(int i, const Color& c) {
    if (i < 0 || i >= (int)_transforms.size()) return;
    // Colours can be set without use_colors: the first one set grows the array to the full count,
    // leaving the other instances white.
    if (_colors.size() != _transforms.size()) _colors.resize(_transforms.size(), Color(1, 1, 1, 1));
    _colors[i] = c;
    ++_version;
}

Color MultiMesh::get_instance_color(int i) const { return i >= 0 && i < (int)_colors.size() ? _colors[i] : Color(1, 1, 1, 1); }

void MultiMesh::set_instance_custom_data(int i, const Color& c) {
    if (i < 0 || i >= (int)_transforms.size()) return;
    if (_custom.size() != _transforms.size()) _custom.resize(_transforms.size(), Color(0, 0, 0, 0));
    _custom[i] = c;
    ++_version;
}

Color MultiMesh::get_instance_custom_data(int i) const { return i >= 0 && i < (int)_custom.size() ? _custom[i] : Color(0, 0, 0, 0); }

AABB MultiMesh::get_aabb() const {
    // Asking for the version also brings a lazily built mesh up to date.
    uint64_t mv = mesh ? mesh->_geometry_version() : 0;
    if (_aabb_version == _version && _aabb_mesh_version == mv) return _aabb;
    AABB local = mesh ? mesh->get_aabb() : AABB{};
    int n = visible_instance_count < 0 ? (int)_transforms.size() : std::min(visible_instance_count, (int)_transforms.size());
    AABB out;
    for (int i = 0; i < n; ++i) {
        AABB b = local.transformed(_transforms[i]);
        // The first box replaces the default one, so that one is never merged in.
        out = i == 0 ? b : out.merge(b);
    }
    _aabb = out;
    _aabb_version = _version;
    _aabb_mesh_version = mv;
    return _aabb;
}

}  // namespace eng
