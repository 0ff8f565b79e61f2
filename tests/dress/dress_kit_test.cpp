// The dressing kit: one shared object per cache key, what each factory builds, the texture
// lookups with and without pictures, the primitives' exact parameters and the CD mesh.
#include "dress/dress_kit.h"

#include "core/cache_registry.h"
#include "engine/io/paths.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/renderer.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Checks the kit's factories together with the cache they fill: the first call for a key builds an
// object, and later calls with that key get the same pointer back. The tests read cache entries,
// materials and vertex arrays directly, so key spelling, default arguments and mesh layout are all
// held fixed here. Walls and the chain link stay outside that cache and have their own tests. A
// second fixture swaps the data folder for a temporary one so that lookups can succeed with known
// pictures, and the last test draws the shader materials with a real renderer.
const Color NAVY = Color::html("1a2440");

// The caches are static and outlive a test, so they are emptied on both sides. Tests that compare
// the whole cache, its size or its key list depend on starting from nothing.
struct Kit : ::testing::Test {
    void SetUp() override { DressKit::clear_caches(); }
    void TearDown() override { DressKit::clear_caches(); }
};

// A game data folder of our own with a few pictures in it, so the kit's texture paths can be
// seen both ways. Names are unique to this fixture: loaded textures stay in the engine's
// cache by path.
struct KitWithPictures : Kit {
    fs::path dir;
    void SetUp() override {
        Kit::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "qz5dress-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and tmpl
        // holds the real folder name only after this call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "design");
        fs::create_directories(dir / "assets/textures/t64");
        fs::create_directories(dir / "assets/textures/cc0");
        set_data_dir(dir);
        // Textures are cached by path, so the loader is emptied once the new folder is set.
        // Otherwise a lookup could be answered from what an earlier test loaded.
        ImageTexture::clear_cache();
    }
    // The kit lets go of its materials first, then the loader drops its textures, and only then
    // are the data folder reset and the files deleted. The error code overload keeps a failed
    // delete from throwing out of the teardown.
    void TearDown() override {
        Kit::TearDown();
        ImageTexture::clear_cache();
        set_data_dir({});
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Writes a 4 by 4 picture, 64 bytes of RGBA with every byte 200, and a row stride of 4 * 4 =
    // 16. The folder in rel must already exist, since opening a file does not create it. The
    // content is plain because the tests only ask whether a texture was found and used.
    void picture(const std::string& rel) {
        std::vector<uint8_t> px(4 * 4 * 4, 200);
        uint8_t* out = nullptr;
        size_t n = WebPEncodeLosslessRGBA(px.data(), 4, 4, 16, &out);
        ASSERT_GT(n, 0u);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. A lookup on the test's next line therefore finds a complete picture, and the
        // encoder's buffer can be freed straight after.
        std::ofstream(dir / rel, std::ios::binary).write(reinterpret_cast<const char*>(out), std::streamsize(n));
        WebPFree(out);
    }
};

}  // namespace

// Equality here compares pointers, not contents. Roughness 0.704 is written as 0.70 and meets the
// default's key, while 0.71 makes a new one.
TEST_F(Kit, StdSharesOneObjectPerKey) {
    auto a = DressKit::std(NAVY);
    EXPECT_EQ(DressKit::std(NAVY), a);
    EXPECT_EQ(DressKit::std(NAVY, 0.7), a);             // the default roughness is the same key
    EXPECT_EQ(DressKit::std(NAVY, 0.704), a);           // two decimals: the same key
    EXPECT_NE(DressKit::std(NAVY, 0.71), a);
    EXPECT_NE(DressKit::std(NAVY.with_alpha(0.5f)), a);  // alpha is part of the key
    EXPECT_NE(DressKit::std(NAVY, 0.7, 0.1), a);
    EXPECT_NE(DressKit::std(NAVY, 0.7, 0.0, 1.0), a);
}

TEST_F(Kit, CacheKeysAreWrittenAsTheKitSpellsThem) {
    DressKit::std(NAVY, 0.05, 0.4);
    DressKit::std(Color(1, 0, 0, 0.5f), 0.7, 0.0, 2.5);
    DressKit::painted("bark", Color(1, 1, 1), 1.2);
    DressKit::ground(3, Color::html("ff0000"), Color::html("00ff00"));
    DressKit::foliage(Color::html("102030"), Color::html("405060"));
    DressKit::drop_material(9);
    DressKit::drop_mesh();
    DressKit::cd_material();
    std::vector<std::string> keys;
    // Entries come out in the order they were made, which the expected list relies on. Numbers are
    // written with two decimals and colours as eight hex digits, so alpha 0.5 becomes 80.
    // drop_material(9) is filed under 9 mod 7 = 2.
    for (const auto& e : DressKit::_cache) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"std1a2440ff0.050.400.00", "stdff0000800.700.002.50",
                                              "paintedbarkffffffff1.20", "ground3ff0000ff00ff00ff",
                                              "fol102030ff405060ff", "drop2", "dropmesh", "cdmat"}));
}

TEST_F(Kit, StdBuildsTheAskedSurface) {
    auto plain = DressKit::std(NAVY.with_alpha(0.4f), 0.3, 0.6);
    EXPECT_EQ(plain->albedo_color, NAVY.with_alpha(0.4f));
    EXPECT_EQ(plain->transparency, StandardMaterial3D::TRANSPARENCY_DISABLED);  // the caller opts in
    EXPECT_FLOAT_EQ(plain->roughness, 0.3f);
    EXPECT_FLOAT_EQ(plain->metallic, 0.6f);
    EXPECT_FALSE(plain->emission_enabled);

    auto lamp = DressKit::std(Color::html("ffd84a"), 0.7, 0.0, 3.0);
    EXPECT_TRUE(lamp->emission_enabled);
    EXPECT_EQ(lamp->emission, Color::html("ffd84a"));
    EXPECT_FLOAT_EQ(lamp->emission_energy_multiplier, 3.0f);
    // The cache remembers the energy it was made with, for the beat pulse.
    const DressKit::CacheEntry* e = DressKit::_cache.find(lamp.get());
    // Looking an entry up by its material's address gives the energy it started with. That value
    // has to be kept apart from the material, whose own multiplier can change while it is in use.
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->emissive);
    EXPECT_FLOAT_EQ(e->base_emission, 3.0f);
    EXPECT_FALSE(DressKit::_cache.find(plain.get())->emissive);
}

// Roughness for painted() and wetness for ground() are not part of the key. A later call that
// differs only there gets the first object with the first value: asking for roughness 0.5 still
// returns 0.8. Two surfaces that need different values must differ in something the key holds.
TEST_F(Kit, ArgumentsOutsideTheKeyKeepTheFirstCallsValue) {
    auto bark = DressKit::painted("bark", Color(1, 1, 1), 1.2);
    auto again = DressKit::painted("bark", Color(1, 1, 1), 1.2, 0.5);
    EXPECT_EQ(again, bark);
    EXPECT_FLOAT_EQ(again->roughness, 0.8f);
    EXPECT_NE(DressKit::painted("bark", Color(1, 1, 1), 1.3), bark);
    EXPECT_NE(DressKit::painted("bark", Color(1, 0.9f, 1), 1.2), bark);

    Color a = Color::html("1f6e3c"), b = Color::html("2f8a4a");
    auto g = DressKit::ground(1, a, b);
    EXPECT_EQ(DressKit::ground(1, a, b, 0.9), g);
    EXPECT_FLOAT_EQ(g->get_shader_parameter("wet").as_float(), 0.6f);
    EXPECT_NE(DressKit::ground(2, a, b), g);
    EXPECT_EQ(DressKit::foliage(a, b), DressKit::foliage(a, b));
    EXPECT_NE(DressKit::foliage(a, b), DressKit::foliage(b, a));
}

TEST_F(Kit, PaintedWithoutItsPictureIsThePlainTint) {
    auto m = DressKit::painted("qz5_no_such_picture", Color::html("c08040"), 4.0, 0.5);
    EXPECT_EQ(m->albedo_texture, nullptr);
    EXPECT_EQ(m->albedo_color, Color::html("c08040"));
    EXPECT_FLOAT_EQ(m->roughness, 0.5f);
    EXPECT_TRUE(m->uv1_triplanar);
    EXPECT_TRUE(m->uv1_world_triplanar);
    // The tile size is in world units and the scale is its inverse, 1 / 4.0 = 0.25, so a larger
    // tile stretches the picture.
    EXPECT_FLOAT_EQ(m->uv1_scale.x, 0.25f);
    EXPECT_FLOAT_EQ(m->uv1_scale.z, 0.25f);
    EXPECT_FALSE(m->emission_enabled);
}

TEST_F(Kit, MissingTexturesGiveNothing) {
    EXPECT_EQ(DressKit::t64("qz5_no_such_picture"), nullptr);
    EXPECT_EQ(DressKit::t64(""), nullptr);
    EXPECT_EQ(DressKit::tex("qz5_no_such_picture", "normal"), nullptr);
}

TEST_F(Kit, GroundByKind) {
    // Kind 7 has no row of its own in the kit's tiles as far as this table shows: it gets 3.0, the
    // same as kind 3, and its number still reaches the shader unchanged.
    struct Row {
        int kind;
        float tile;
    } rows[] = {{0, 4.0f}, {1, 2.5f}, {2, 2.5f}, {3, 3.0f}, {4, 2.5f}, {7, 3.0f}};
    for (const Row& r : rows) {
        auto m = DressKit::ground(r.kind, Color::html("333333"), Color::html("444444"));
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(m->get_shader_parameter("kind").as_int(), r.kind);
        EXPECT_FLOAT_EQ(m->get_shader_parameter("tile").as_float(), r.tile);
        EXPECT_EQ(m->get_shader_parameter("color_a").as_color(), Color::html("333333"));
        EXPECT_EQ(m->get_shader_parameter("color_b").as_color(), Color::html("444444"));
        EXPECT_TRUE(m->has_shader_parameter("detail_normal"));
        // Painted grass only on grassy kinds, and only when the game data has the picture.
        bool grassy = r.kind == 1 || r.kind == 2 || r.kind == 4;
        // The expected value follows the data folder in use, so this test passes with or without
        // the grass picture. The fixture with pictures covers the case where it is present for
        // certain.
        EXPECT_EQ(m->has_shader_parameter("use_tex"), grassy && DressKit::t64("grass") != nullptr);
        ASSERT_NE(m->shader, nullptr);
    }
}

TEST_F(KitWithPictures, PicturesInTheDataAreUsed) {
    picture("assets/textures/t64/qz5t_grass.webp");
    ASSERT_NE(DressKit::t64("qz5t_grass"), nullptr);
    EXPECT_EQ(DressKit::t64("qz5t_grass"), DressKit::t64("qz5t_grass"));  // the loader's own cache
    auto m = DressKit::painted("qz5t_grass", Color::html("80ff80"), 2.0);
    EXPECT_EQ(m->albedo_texture, DressKit::t64("qz5t_grass"));
    EXPECT_EQ(m->albedo_color, Color::html("80ff80"));
    EXPECT_FLOAT_EQ(m->uv1_scale.y, 0.5f);
}

TEST_F(KitWithPictures, GrassyGroundTakesThePaintedGrass) {
    picture("assets/textures/t64/grass.webp");
    Color a = Color::html("1f6e3c"), b = Color::html("2f8a4a");
    for (int kind : {1, 2, 4}) {
        auto m = DressKit::ground(kind, a, b);
        SCOPED_TRACE(kind);
        EXPECT_TRUE(m->get_shader_parameter("use_tex").as_bool());
        EXPECT_NE(m->get_shader_parameter("albedo_tex").as_texture(), nullptr);
        EXPECT_FLOAT_EQ(m->get_shader_parameter("tex_tile").as_float(), 5.0f);
        EXPECT_EQ(m->get_shader_parameter("tint_color").as_color(), b);
        // The tint strength is the one value that varies among the grassy kinds: 0.5 for kind 4
        // and 0.38 for kinds 1 and 2.
        EXPECT_FLOAT_EQ(m->get_shader_parameter("tint").as_float(), kind == 4 ? 0.5f : 0.38f);
    }
    EXPECT_FALSE(DressKit::ground(0, a, b)->has_shader_parameter("use_tex"));
    EXPECT_FALSE(DressKit::ground(3, a, b)->has_shader_parameter("use_tex"));
}

TEST_F(KitWithPictures, WallUsesUpOnlyTheTexturesThatExist) {
    picture("assets/textures/t64/qz5t_planks.webp");
    WallStyle style = {{"tex", std::string("qz5t_planks")},
                       {"roof_tex", std::string("qz5t_no_roof")},
                       {"wall_color", Color::html("1f8a8f")},
                       {"floor_h", 3.6},
                       {"windows", true}};
    // wall() takes found texture names out of the parameters it passes on, so the copy proves that
    // this happens on its own data and the caller's style can be used again.
    const WallStyle before = style;
    auto m = DressKit::wall(style);
    EXPECT_EQ(style, before);
    EXPECT_TRUE(m->get_shader_parameter("use_tex").as_bool());
    EXPECT_EQ(m->get_shader_parameter("wall_tex").as_texture(), DressKit::t64("qz5t_planks"));
    EXPECT_FALSE(m->has_shader_parameter("tex"));
    // The absent roof picture is not consumed: the key goes on, the flag stays off.
    EXPECT_FALSE(m->has_shader_parameter("use_roof_tex"));
    EXPECT_TRUE(m->has_shader_parameter("roof_tex"));
    EXPECT_EQ(m->get_shader_parameter("roof_tex").as_texture(), nullptr);
    EXPECT_EQ(m->get_shader_parameter("wall_color").as_color(), Color::html("1f8a8f"));
    EXPECT_FLOAT_EQ(m->get_shader_parameter("floor_h").as_float(), 3.6f);
    EXPECT_TRUE(m->get_shader_parameter("windows").as_bool());
    for (const char* p : {"brick_normal", "brick_rough", "plain_normal"}) EXPECT_TRUE(m->has_shader_parameter(p)) << p;
    // Never shared, never cached.
    EXPECT_NE(DressKit::wall(style), m);
    // The t64() lookups above leave nothing here either, because loaded pictures live in the
    // loader's cache and not in the kit's.
    EXPECT_TRUE(DressKit::_cache.empty());
}

TEST_F(Kit, WallWithAnAbsentTexturePassesTheKeyOn) {
    WallStyle style = {{"tex", std::string("qz5_no_such_picture")}, {"pattern", 2.0}};
    auto m = DressKit::wall(style);
    EXPECT_FALSE(m->has_shader_parameter("use_tex"));
    EXPECT_TRUE(m->has_shader_parameter("tex"));
    // The style stores the number as 2.0, yet the shader parameter reads back as the integer 2.
    EXPECT_EQ(m->get_shader_parameter("pattern").as_int(), 2);
    EXPECT_EQ(style.size(), 2u);
}

TEST_F(Kit, FoliageWithoutLeafPicture) {
    auto m = DressKit::foliage(Color::html("1f6e3c"), Color::html("2f8a4a"));
    EXPECT_EQ(m->get_shader_parameter("color_a").as_color(), Color::html("1f6e3c"));
    EXPECT_EQ(m->get_shader_parameter("color_b").as_color(), Color::html("2f8a4a"));
    EXPECT_EQ(m->has_shader_parameter("use_tex"), DressKit::t64("leaf_canopy") != nullptr);
    ASSERT_NE(m->shader, nullptr);
}

TEST_F(Kit, DropMaterialsCycleThroughSevenColours) {
    EXPECT_EQ(DressKit::drop_material(9), DressKit::drop_material(2));
    auto m = DressKit::drop_material(2);
    EXPECT_EQ(m->albedo_color, Color::html("ffe14d"));
    EXPECT_EQ(m->emission, Color::html("ffe14d"));
    EXPECT_TRUE(m->emission_enabled);
    EXPECT_FLOAT_EQ(m->emission_energy_multiplier, 0.6f);
    EXPECT_FLOAT_EQ(m->roughness, 0.12f);
    EXPECT_FLOAT_EQ(m->metallic, 0.1f);
    EXPECT_TRUE(m->rim_enabled);
    EXPECT_FLOAT_EQ(m->rim, 0.6f);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(DressKit::drop_material(i)->albedo_color, DressKit::DROP_COLORS[size_t(i)]);
    // The calls with 9 and 2 share one entry, so the loop over 0 to 6 brings the total to exactly
    // seven. The count is taken before the negative index is tried, which must wrap to 6 and not
    // add an eighth.
    EXPECT_EQ(DressKit::_cache.size(), 7u);
    EXPECT_EQ(DressKit::drop_material(-1), DressKit::drop_material(6));  // never out of the table
}

TEST_F(Kit, ColourTables) {
    const char* cars[] = {"3a86ff", "ffd84a", "e63946", "f4f1ea", "5fe08a", "9b5de5", "ff8c42"};
    const char* drops[] = {"ff4d6d", "ffb703", "ffe14d", "5fe08a", "4cc9f0", "9b5de5", "ff6fae"};
    // Order matters as well as content, because drop_material() picks its colour by index. Two
    // colours appear in both tables, and 5fe08a sits at 4 for cars but at 3 for drops.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(DressKit::CAR_COLORS[i], Color::html(cars[i]));
        EXPECT_EQ(DressKit::DROP_COLORS[i], Color::html(drops[i]));
    }
}

TEST_F(Kit, CdMaterialIsOneShaderMaterial) {
    auto m = DressKit::cd_material();
    EXPECT_EQ(DressKit::cd_material(), m);
    ASSERT_NE(m->shader, nullptr);  // a required asset of the game data
    EXPECT_TRUE(m->get_shader_parameters().empty());
}

TEST_F(Kit, CdMeshHasTheDiscAndTheLabel) {
    auto m = DressKit::drop_mesh();
    EXPECT_EQ(DressKit::drop_mesh(), m);
    ASSERT_EQ(m->get_surface_count(), 2);
    // Each triangle must face the way its normals say, so both faces show.
    auto check_faces = [](const SurfaceArrays& a) {
        ASSERT_EQ(a.vertices.size(), a.normals.size());
        for (size_t i = 0; i + 2 < a.vertices.size(); i += 3) {
            // The cross product gives the side the winding faces. Its dot product with the stored
            // normal must be strictly positive, so a flipped triangle fails and so does one
            // squashed to zero area.
            Vec3 n = glm::cross(a.vertices[i + 1] - a.vertices[i], a.vertices[i + 2] - a.vertices[i]);
            ASSERT_GT(glm::dot(n, a.normals[i]), 0.0f) << "triangle " << i / 3;
        }
    };
    const SurfaceArrays& disc = m->surface_get_arrays(0);
    const SurfaceArrays& label = m->surface_get_arrays(1);
    check_faces(disc);
    check_faces(label);
    // 40 segments, two triangles each: two flat rings and two edge bands; the label two rings.
    EXPECT_EQ(disc.vertices.size(), 4u * 40u * 6u);
    EXPECT_EQ(label.vertices.size(), 2u * 40u * 6u);
    // Coarser copies for CDs small on screen: the same two surfaces (the label keeps its
    // material), fewer segments at each level, the same disc.
    size_t last = disc.vertices.size();
    // Each level must have strictly fewer vertices than the one before, starting from the full
    // disc's 960. The width is compared too, so a coarser copy may lose segments but not shrink.
    for (int level = 1; level <= 3; ++level) {
        auto c = m->_lod(level);
        ASSERT_TRUE(c) << level;
        ASSERT_EQ(c->get_surface_count(), 2);
        check_faces(c->surface_get_arrays(0));
        EXPECT_LT(c->surface_get_arrays(0).vertices.size(), last) << level;
        last = c->surface_get_arrays(0).vertices.size();
        EXPECT_NEAR(c->get_aabb().size.x, m->get_aabb().size.x, 1e-4f);
    }
    // The starting values only work because the radii lie between 0 and 1: the first vertex
    // replaces both rmin and rmax.
    float rmin = 1, rmax = 0, zmax = 0;
    for (const Vec3& v : disc.vertices) {
        float r = glm::length(Vec2(v.x, v.y));
        rmin = std::min(rmin, r), rmax = std::max(rmax, r), zmax = std::max(zmax, std::abs(v.z));
    }
    EXPECT_NEAR(rmin, 0.055f, 1e-5);
    EXPECT_NEAR(rmax, 0.36f, 1e-5);
    EXPECT_NEAR(zmax, 0.018f, 1e-6);
    for (const Vec3& v : label.vertices) {
        float r = glm::length(Vec2(v.x, v.y));
        EXPECT_GE(r, 0.055f - 1e-5f);
        EXPECT_LE(r, 0.17f + 1e-5f);
        EXPECT_NEAR(std::abs(v.z), 0.02f, 1e-6);  // 0.002 proud of the disc
    }
    // The disc's flat rings span 0.17 to 0.36.
    float face_min = 1;
    // Normals along z pick out the two flat rings, as the edge bands have theirs pointing
    // sideways. The disc still reaches in to 0.055 through its inner edge band, while the flat
    // part between 0.055 and 0.17 is left to the label.
    for (size_t i = 0; i < disc.vertices.size(); ++i)
        if (std::abs(disc.normals[i].z) > 0.5f) face_min = std::min(face_min, glm::length(Vec2(disc.vertices[i])));
    EXPECT_NEAR(face_min, 0.17f, 1e-5);
}

TEST_F(Kit, ChainLinkLivesOutsideTheCache) {
    auto m = DressKit::chain_link();
    EXPECT_EQ(DressKit::chain_link(), m);
    EXPECT_EQ(DressKit::_chain, m);
    // The material has a slot of its own, so clear_caches() has to reset that slot as well as
    // empty the cache.
    EXPECT_TRUE(DressKit::_cache.empty());
    EXPECT_EQ(m->transparency, StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR);
    EXPECT_FLOAT_EQ(m->alpha_scissor_threshold, 0.4f);
    EXPECT_EQ(m->cull_mode, StandardMaterial3D::CULL_DISABLED);
    EXPECT_FLOAT_EQ(m->metallic, 0.8f);
    EXPECT_FLOAT_EQ(m->roughness, 0.35f);
    EXPECT_TRUE(m->uv1_triplanar);
    EXPECT_FALSE(m->uv1_world_triplanar);
    EXPECT_FLOAT_EQ(m->uv1_scale.x, 0.9f);
    ASSERT_NE(m->albedo_texture, nullptr);
    auto img = m->albedo_texture->get_image();
    ASSERT_EQ(img->get_width(), 64);
    EXPECT_TRUE(img->has_mipmaps());
    // Both diagonals, three pixels thick, wrapping at the tile's edge; transparent between.
    EXPECT_EQ(img->get_pixel(10, 12), Color::html("c7ccdb"));
    // For column 10 the first diagonal covers rows 10 to 12, so row 13 is already clear. The other
    // one starts at 63 - 10 = 53 and covers rows 53 to 55. Row 30 lies between them.
    EXPECT_EQ(img->get_pixel(10, 53 + 2), Color::html("c7ccdb"));
    EXPECT_EQ(img->get_pixel(63, 1), Color::html("c7ccdb"));  // (63 + 2) mod 64
    EXPECT_EQ(img->get_pixel(10, 30).a, 0.0f);
    EXPECT_EQ(img->get_pixel(10, 13).a, 0.0f);
    DressKit::clear_caches();
    // m still holds the old material, so its address cannot be reused and a different pointer
    // really means a new object. The other tests that compare across a clear keep their old
    // objects for the same reason.
    EXPECT_NE(DressKit::chain_link(), m);
}

TEST_F(Kit, ClearCachesStartsOverAndMayRepeat) {
    DressKit::clear_caches();  // on an empty cache
    auto a = DressKit::std(NAVY);
    auto mesh = DressKit::drop_mesh();
    DressKit::chain_link();
    DressKit::clear_caches();
    DressKit::clear_caches();
    // Clearing twice in a row must be harmless, as several owners may ask for it.
    EXPECT_TRUE(DressKit::_cache.empty());
    EXPECT_EQ(DressKit::_chain, nullptr);
    EXPECT_NE(DressKit::std(NAVY), a);
    EXPECT_NE(DressKit::drop_mesh(), mesh);
    // A holder keeps its material working after the cache let go of it.
    EXPECT_EQ(a->albedo_color, NAVY);
}

// Shows that the kit is registered by name and that clearing through the registry reaches both the
// keyed cache and the separate chain link slot.
TEST_F(Kit, GameEmptiesTheKitThroughTheRegistry) {
    auto names = CacheRegistry::names();
    EXPECT_NE(std::find(names.begin(), names.end(), "DressKit"), names.end());
    DressKit::std(NAVY);
    DressKit::chain_link();
    CacheRegistry::clear_all();
    CacheRegistry::clear_all();
    EXPECT_TRUE(DressKit::_cache.empty());
    EXPECT_EQ(DressKit::_chain, nullptr);
}

TEST_F(Kit, PrimitivesHaveTheAskedParameters) {
    auto b = DressKit::box({1, 2, 3});
    EXPECT_EQ(b->size, Vec3(1, 2, 3));
    EXPECT_NE(DressKit::box({1, 2, 3}), b);  // new each call

    auto c = DressKit::cyl(0.2, 0.5, 3.0);
    EXPECT_FLOAT_EQ(c->top_radius, 0.2f);
    EXPECT_FLOAT_EQ(c->bottom_radius, 0.5f);
    EXPECT_FLOAT_EQ(c->height, 3.0f);
    EXPECT_EQ(c->radial_segments, 16);
    EXPECT_EQ(c->rings, CylinderMesh().rings);
    EXPECT_EQ(DressKit::cyl(1, 1, 1, 7)->radial_segments, 7);
    // A cone points up: its widest ring is at the bottom, the tip at +h/2.
    auto cone = DressKit::cyl(0, 0.5, 2.0);
    float top = -1, tip_r = 0;
    for (const Vec3& v : cone->get_mesh_arrays().vertices) top = std::max(top, v.y);
    // The first pass finds the highest point, and the second takes the largest radius among the
    // vertices there. A cone built upside down would show a radius of 0.5 at the top.
    for (const Vec3& v : cone->get_mesh_arrays().vertices)
        if (v.y > top - 1e-4f) tip_r = std::max(tip_r, glm::length(Vec2(v.x, v.z)));
    EXPECT_NEAR(top, 1.0f, 1e-5);
    EXPECT_NEAR(tip_r, 0.0f, 1e-5);

    auto s = DressKit::sphere(0.8, 10);
    EXPECT_FLOAT_EQ(s->radius, 0.8f);
    EXPECT_FLOAT_EQ(s->height, 1.6f);
    EXPECT_EQ(s->radial_segments, 10);
    // Rings follow from the segments by halving and rounding down: 10 gives 5 and 7 gives 3.
    EXPECT_EQ(s->rings, 5);
    EXPECT_EQ(DressKit::sphere(1.0, 7)->rings, 3);
    EXPECT_EQ(DressKit::sphere(1.0)->rings, 8);

    auto cap = DressKit::capsule(0.4, 1.8);
    EXPECT_FLOAT_EQ(cap->radius, 0.4f);
    EXPECT_FLOAT_EQ(cap->height, 1.8f);
    EXPECT_EQ(cap->radial_segments, 24);
    EXPECT_EQ(cap->rings, 6);
    // Capsule rings are fewer than a sphere's: 24 segments give 6. With 5 segments a quarter would
    // round down to 1, but the result stays at 2.
    EXPECT_EQ(DressKit::capsule(0.4, 1.8, 5)->rings, 2);
    AABB bb = cap->get_aabb();
    // The height includes the round caps, so 1.8 runs from -0.9 to 0.9 and the radius adds nothing
    // on top.
    EXPECT_NEAR(bb.position.y, -0.9f, 1e-4);
    EXPECT_NEAR(bb.size.y, 1.8f, 1e-4);
}

// The bubble's water keeps every triangle of the sphere that shows below the level (wound as
// the sphere's, so lit faces stay lit) and none wholly above; the disc over it faces up and
// covers the whole circle.
TEST_F(Kit, BowlAndDiscCoverWhatTheWaterShows) {
    // Sign of a triangle's winding against its first vertex's normal.
    auto facing = [](const SurfaceArrays& a, size_t t) {
        // The sphere is indexed and the bowl is a plain vertex list, so positions go through the
        // index array only when there is one. The same test of winding then serves both.
        auto at = [&](size_t i) { return a.indices.empty() ? i : size_t(a.indices[i]); };
        Vec3 p0 = a.vertices[at(t)], p1 = a.vertices[at(t + 1)], p2 = a.vertices[at(t + 2)];
        return glm::dot(glm::cross(p1 - p0, p2 - p0), a.normals[at(t)]) > 0.0f;
    };
    SphereMesh whole(1.72f, 40, 24);
    const SurfaceArrays& sphere = whole.get_mesh_arrays();
    ASSERT_FALSE(sphere.indices.empty());
    // The winding is measured on the sphere instead of assumed, so the later checks ask for
    // agreement with the engine's own meshes. Triangles touching the pole can have no area, which
    // would make the sign meaningless.
    const bool outward = facing(sphere, 3 * 40 * 2);  // a triangle off the pole
    const float level = -0.22f;
    auto bowl = DressKit::bowl(1.72, level, 40, 24);
    const SurfaceArrays& b = bowl->surface_get_arrays(0);
    size_t kept = 0;
    for (size_t i = 0; i + 2 < sphere.indices.size(); i += 3) {
        float lo = std::min({sphere.vertices[sphere.indices[i]].y, sphere.vertices[sphere.indices[i + 1]].y,
                             sphere.vertices[sphere.indices[i + 2]].y});
        // A triangle counts when its lowest corner is at or below the level, so those crossing the
        // surface are kept whole and the bowl's edge reaches slightly above the water.
        kept += lo <= level;
    }
    ASSERT_EQ(b.vertices.size(), kept * 3);
    EXPECT_LT(kept * 3, sphere.indices.size() * 2 / 3);
    for (size_t t = 0; t + 2 < b.vertices.size(); t += 3) {
        EXPECT_LE(std::min({b.vertices[t].y, b.vertices[t + 1].y, b.vertices[t + 2].y}), level) << t;
        // Triangles with almost no area, as at the pole, have no reliable direction and are left
        // out of the winding check.
        if (glm::length(glm::cross(b.vertices[t + 1] - b.vertices[t], b.vertices[t + 2] - b.vertices[t])) > 1e-6f)
            EXPECT_EQ(facing(b, t), outward) << t;
    }
    // Far off, a coarser bowl.
    auto far = std::dynamic_pointer_cast<ArrayMesh>(bowl->_lod(1));
    ASSERT_TRUE(far);
    EXPECT_LT(far->surface_get_arrays(0).vertices.size(), b.vertices.size());

    auto disc = DressKit::disc(1.7, 40);
    const SurfaceArrays& d = disc->surface_get_arrays(0);
    ASSERT_EQ(d.vertices.size(), 40u * 3);
    for (size_t t = 0; t < d.vertices.size(); t += 3) {
        EXPECT_EQ(facing(d, t), outward) << t;
        EXPECT_EQ(d.normals[t], Vec3(0, 1, 0));
        // The outer edge's nearest point to the centre is on or outside the circle.
        Vec3 e0 = d.vertices[t + 1], e1 = d.vertices[t + 2];
        // The midpoint of an outer edge is the part closest to the centre. With 40 corners exactly
        // on radius 1.7 it would sit at about 1.695 and leave gaps at the rim, so the corners have
        // to lie a little further out, near 1.705.
        EXPECT_GE(glm::length((e0 + e1) * 0.5f), 1.7f - 1e-5f) << t;
    }
}

TEST_F(Kit, PartPlacesAMeshUnderItsParent) {
    Node3D parent("Parent");
    auto mesh = DressKit::box({1, 1, 1});
    // The mesh gets a red material so that the override has something to win against. Without it,
    // the check on the active material could not tell an override from a fallback.
    mesh->material = DressKit::std(Color::html("ff0000"));
    auto mat = DressKit::std(NAVY);
    MeshInstance3D* p = DressKit::part(&parent, mesh, mat, {1, 2, 3}, {0, 1.5f, 0}, {2, 2, 2});
    ASSERT_EQ(p->get_parent(), &parent);
    EXPECT_EQ(p->mesh, mesh);
    EXPECT_EQ(p->get_active_material(0), mat);  // over the mesh's own
    EXPECT_EQ(p->get_position(), Vec3(1, 2, 3));
    EXPECT_NEAR(p->get_rotation().y, 1.5f, 1e-5);
    EXPECT_NEAR(p->get_scale().x, 2.0f, 1e-5);
    // Called without the last two arguments, part() leaves the node unturned. The same mesh and
    // material serve both nodes, so neither call takes them away from the other.
    EXPECT_EQ(DressKit::part(&parent, mesh, mat, {})->get_rotation(), Vec3(0.0f));
    EXPECT_EQ(parent.get_child_count(), 2);
}

TEST_F(Kit, RideLookStandsInWithAGreyBox) {
    RandomNumberGenerator rng(99);
    auto look = DressKit::ride_look("ferris", {4, 0.5f, 2}, rng);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->get_name(), "Look");
    // The look comes back without a parent, so the caller decides where it is attached.
    EXPECT_EQ(look->get_parent(), nullptr);
    auto* box = dynamic_cast<MeshInstance3D*>(look->get_child(0));
    ASSERT_NE(box, nullptr);
    auto bm = std::dynamic_pointer_cast<BoxMesh>(box->mesh);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->size, Vec3(4, 0.5f, 2));
    EXPECT_EQ(box->get_position(), Vec3(0.0f));
    EXPECT_EQ(std::dynamic_pointer_cast<StandardMaterial3D>(box->material_override)->albedo_color, Color::html("9a96ac"));
}

// The kit's shaders compile in both stages on a real GL context (skipped without one).
TEST_F(Kit, ShadersCompile) {
    support::GLContext gl(64, 48);
    if (!gl) GTEST_SKIP() << gl.error();
    {
        // This block ends before the GL context does, so the renderer, the scene and the local
        // material list are gone while the context still exists.
        Renderer r;
        ASSERT_TRUE(r.init());
        SceneTree tree;
        auto* root = new Node3D("Root");
        tree.set_current_scene(root);
        root->add<Camera3D>()->set_position({0, 1, 14});
        auto* sun = root->add<DirectionalLight3D>();
        sun->set_rotation_degrees({-50, -30, 0});
        sun->shadow_enabled = true;  // the shadow pass compiles each shader too
        root->add<WorldEnvironment>(std::make_shared<Environment>());
        root->add<OmniLight3D>()->set_position({0, 3, 3});
        Color a = Color::html("1f6e3c"), b = Color::html("2f8a4a");
        // Two walls are made because they take different style values, windows with a pattern in
        // one and a lit chance in the other.
        std::vector<Ref<Material>> mats = {DressKit::cd_material(), DressKit::foliage(a, b),
                                           DressKit::wall({{"windows", true}, {"pattern", 4.0}}),
                                           DressKit::wall({{"lit_chance", 1.0}}), DressKit::chain_link()};
        for (int kind = 0; kind <= 4; ++kind) mats.push_back(DressKit::ground(kind, a, b));
        // Foliage is shared through the cache, so sway is set on a duplicate. Setting it on the
        // original would change the plain foliage already in the list.
        auto sway = std::static_pointer_cast<ShaderMaterial>(DressKit::foliage(a, b)->duplicate());
        sway->set_shader_parameter("sway", 0.9f);
        mats.push_back(sway);
        for (size_t i = 0; i < mats.size(); ++i) {
            // There are 5 materials in the first list, 5 grounds and the swaying foliage, 11 in
            // all. Subtracting 5 spreads them from x = -5 to 5, centred in front of the camera.
            auto* mi = DressKit::part(root, DressKit::box({1, 1, 1}), mats[i], {float(i) - 5.0f, 0, 0});
            // The CD shader is drawn on the CD's own mesh, and the rest stay on their boxes.
            mi->mesh = i == 0 ? Ref<Mesh>(DressKit::drop_mesh()) : mi->mesh;
        }
        // Only the render call is captured, because the materials' shaders are compiled while
        // drawing. A compile error is recognised by the word "failed" in the error output, so a
        // change to that message would blind this check.
        testing::internal::CaptureStderr();
        r.render(tree, 64, 48);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("failed"), std::string::npos) << err;
        // The object count makes sure the frame really included each material. An empty frame
        // would print no errors and pass the check above.
        EXPECT_EQ(r.stats.objects, int(mats.size()));
        r.shutdown();
    }
}
