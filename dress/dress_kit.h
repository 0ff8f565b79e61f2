// The shared kit every procedural look of the game is built from: one run-long cache of
// materials and meshes, the texture lookups, the primitive meshes and `part`, the CD mesh and
// its materials, and the colour tables. Static only; never instantiated.
#pragma once

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/texture.h"
#include "engine/scene/math.h"
#include "engine/scene/variant.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng {
class Label3D;
class MeshInstance3D;
class MultiMeshInstance3D;
class Node3D;
class RandomNumberGenerator;
}  // namespace eng

// Wall-material parameters by name: texture names as texts ("tex", "roof_tex"), colours as
// colours, numbers and truth values as they are.
using WallStyle = std::map<std::string, eng::Variant>;

class DressKit {
public:
    DressKit() = delete;

    // The run-long cache: text key to one shared resource, in the order the keys were first
    // asked for (the beat pulse walks it in that order).
    struct CacheEntry {
        std::string key;
        eng::Ref<eng::Resource> res;
        // Emission energy of a standard material when it was stored; the pulse scales from
        // this, so a value left raised by an earlier world never becomes the new base.
        float base_emission = 0.0f;
        bool emissive = false;
    };
    struct Cache {
        std::vector<CacheEntry> entries;
        std::unordered_map<std::string, size_t> index;

        eng::Ref<eng::Resource> get(const std::string& key) const;
        template <class T>
        eng::Ref<T> get_as(const std::string& key) const {
            return std::dynamic_pointer_cast<T>(get(key));
        }
        // Stores under a new key and notes a standard material's emission as it is now.
        void put(const std::string& key, eng::Ref<eng::Resource> res);
        const CacheEntry* find(const eng::Resource* res) const;
        bool has(const std::string& key) const { return index.count(key) != 0; }
        size_t size() const { return entries.size(); }
        bool empty() const { return entries.empty(); }
        void clear() {
            entries.clear();
            index.clear();
        }
        auto begin() const { return entries.begin(); }
        auto end() const { return entries.end(); }
    };
    static inline Cache _cache;
    static inline eng::Ref<eng::StandardMaterial3D> _chain;

    // --- colour tables
    static const std::array<eng::Color, 7> CAR_COLORS;
    static const std::array<eng::Color, 7> DROP_COLORS;

    // --- game data paths
    static constexpr const char* TEX = "assets/textures/cc0/<name>_<layer>.jpg";
    static constexpr const char* T64 = "assets/textures/t64/<name>.webp";
    static constexpr const char* WALL = "scripts/dress/wall";
    static constexpr const char* GROUND = "scripts/dress/ground";
    static constexpr const char* FOLIAGE = "scripts/dress/foliage";
    static constexpr const char* CD = "scripts/dress/cd";

    // --- materials
    static eng::Ref<eng::StandardMaterial3D> std(const eng::Color& c, double rough = 0.7, double metal = 0.0,
                                                 double emit = 0.0);
    static eng::Ref<eng::StandardMaterial3D> painted(const std::string& name, const eng::Color& c = eng::Color(1, 1, 1, 1),
                                                     double tile = 2.0, double rough = 0.8);
    // A fresh material every call; the style is left as it was.
    static eng::Ref<eng::ShaderMaterial> wall(const WallStyle& style);
    static eng::Ref<eng::ShaderMaterial> ground(int kind, const eng::Color& a, const eng::Color& b, double wet = 0.6);
    static eng::Ref<eng::ShaderMaterial> foliage(const eng::Color& a, const eng::Color& b);
    static eng::Ref<eng::StandardMaterial3D> chain_link();

    // --- textures: null when the picture is not in the game data
    static eng::Ref<eng::Texture2D> tex(const std::string& name, const std::string& layer);
    static eng::Ref<eng::Texture2D> t64(const std::string& name);

    // --- meshes and nodes (part attaches to its parent, which must be given)
    static eng::MeshInstance3D* part(eng::Node3D* parent, eng::Ref<eng::Mesh> mesh, eng::Ref<eng::Material> mat,
                                     const eng::Vec3& at, const eng::Vec3& rot = eng::Vec3(0.0f),
                                     const eng::Vec3& sc = eng::Vec3(1.0f));
    static eng::Ref<eng::BoxMesh> box(const eng::Vec3& size);
    static eng::Ref<eng::CylinderMesh> cyl(double r_top, double r_bot, double h, int seg = 16);
    static eng::Ref<eng::SphereMesh> sphere(double r, int seg = 16);
    // Rounded like sphere(): the mesh's own 64 segments cost thousands of vertices a body part.
    static eng::Ref<eng::CapsuleMesh> capsule(double r, double h, int seg = 24);
    // The triangles of a sphere (as sphere(r) with seg and rings) that reach below the height
    // `level`: a body of water filled to there, without the empty top it would cut away.
    static eng::Ref<eng::ArrayMesh> bowl(double r, double level, int seg, int rings);
    // A flat disc facing +y whose seg edges all lie outside the circle of radius r.
    static eng::Ref<eng::ArrayMesh> disc(double r, int seg);

    // --- CDs
    static eng::Ref<eng::ArrayMesh> drop_mesh();
    static eng::Ref<eng::ShaderMaterial> cd_material();
    static eng::Ref<eng::StandardMaterial3D> drop_material(int i);

    // --- prop builders: each returns a new, unattached node the caller places. Floor props
    // stand on their origin; vehicles face -z; texts and pictures show their front to +z.
    // Only tree, tree_batch, puddle, starfield and ride_look draw from the generator handed in.
    static std::unique_ptr<eng::Node3D> car(const eng::Color& color, const std::string& plate = "");
    static std::unique_ptr<eng::Node3D> street_light(double height = 7.0, const eng::Color& warm = eng::Color::html("ffcf86"));
    static std::unique_ptr<eng::Node3D> tree(eng::RandomNumberGenerator& rng, double size = 1.0);
    static std::unique_ptr<eng::MeshInstance3D> puddle(eng::RandomNumberGenerator& rng);
    // Null when assets/art/<path>.png is not in the game data.
    static std::unique_ptr<eng::MeshInstance3D> art_panel(const std::string& path, double w, double glow = 0.35, bool transparent = false);
    static std::unique_ptr<eng::Node3D> cassette(const eng::Color& label_color = eng::Color::html("ffcf3a"));
    // One instanced trunk batch and three crown batches (one per colour pair) for all trees.
    static std::unique_ptr<eng::Node3D> tree_batch(const std::vector<eng::Transform3D>& xforms, const std::vector<double>& sizes,
                                   eng::RandomNumberGenerator& rng);
    static std::unique_ptr<eng::Node3D> barber_pole();
    static std::unique_ptr<eng::Node3D> awning(double width, const eng::Color& c);
    static std::unique_ptr<eng::Label3D> sign_label(const std::string& text, const eng::Color& c, int size = 140);
    static std::unique_ptr<eng::Node3D> goal_post();
    static std::unique_ptr<eng::Node3D> water_tank(double radius, double h, const std::string& text = "ZEN 99");
    static std::unique_ptr<eng::Node3D> telescope_mic();
    static std::unique_ptr<eng::Node3D> weather_icon(const std::string& kind, double r);
    static std::unique_ptr<eng::Node3D> couch(const eng::Color& c);
    static std::unique_ptr<eng::Node3D> studio_desk();
    static std::unique_ptr<eng::Node3D> record_crate();
    static std::unique_ptr<eng::Node3D> poster(const std::string& text_top, const std::string& text_big, const eng::Color& bg,
                               const eng::Color& fg);
    static std::unique_ptr<eng::MultiMeshInstance3D> starfield(eng::RandomNumberGenerator& rng, double radius = 700.0, int count = 900);
    static std::unique_ptr<eng::Node3D> security_fence(const eng::Vec3& size);
    // The look of a moving platform: a new node "Look", centred on the platform's box.
    static std::unique_ptr<eng::Node3D> ride_look(const std::string& look, const eng::Vec3& size, eng::RandomNumberGenerator& rng);

    // The crown colour pairs of the kit's trees, in pair order.
    static const std::array<std::pair<eng::Color, eng::Color>, 3> CROWNS;

    // Empties the cache and forgets the chain-link material; safe to repeat.
    static void clear_caches();

    // --- key parts: colour as rrggbbaa, reals with two decimals
    static std::string _color_key(const eng::Color& c);
    static std::string _num_key(double v);

    // CD mesh pieces: a flat ring facing +z (facing > 0) or -z at height z, and an edge band
    // from z0 to z1 facing away from the axis (outward) or toward it.
    static void _annulus(eng::SurfaceArrays& a, float r_in, float r_out, float z, float facing, int segs);
    static void _rim(eng::SurfaceArrays& a, float r, float z0, float z1, bool outward, int segs);
};
