// The run clock, the path recorder and the raced ghost. Ghost files are typed float arrays
// written atomically; anything else, or a damaged one, simply races no ghost.
#include "greybox/ghost_run.h"

#include "core/game.h"
#include "player/qz5_player.h"

#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/io/value_file.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/math.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;
using eng::Vec3;

namespace {

const eng::Color GHOST_ALBEDO{0.55f, 0.9f, 1.0f, 0.35f};
const eng::Color GHOST_EMISSION{0.3f, 0.75f, 1.0f};
constexpr float GHOST_EMISSION_ENERGY = 0.6f;
const eng::Color LABEL_COLOR{0.7f, 0.95f, 1.0f};

}  // namespace

GhostRun::GhostRun() : eng::Node3D("GhostRun") {}

// Bytes are compared as unsigned, so UTF-8 letters (0x80 and up) pass; as signed chars they would
// be negative and count as control characters. The pair ".." is refused anywhere in the id, so
// "a..b" fails too.
bool GhostRun::is_valid_tape_id(std::string_view id) {
    if (id.empty() || id.size() > 128 || id.front() == '.') return false;
    if (id.find("..") != std::string_view::npos) return false;
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    return true;
}

std::optional<fs::path> GhostRun::path_for(const std::string& tape_id) {
    Game* game = Game::instance();
    // Both names become parts of the path, so both are checked before it is put together.
    // exists(), save_for() and play() get their path here and stop on nullopt.
    if (!game || !eng::is_valid_profile_name(game->profile) || !is_valid_tape_id(tape_id)) return std::nullopt;
    return eng::user_path("ghosts/" + game->profile + "/" + tape_id + ".ghost");
}

bool GhostRun::exists(const std::string& tape_id) {
    std::optional<fs::path> path = path_for(tape_id);
    return path && eng::file_exists(*path);
}

bool GhostRun::save_for(const std::string& tape_id) {
    std::optional<fs::path> path = path_for(tape_id);
    // The profile's folder may not exist before its first ghost, so it is made before the write.
    if (!path || !eng::make_dirs(path->parent_path())) return false;
    return eng::write_float_array(*path, _rec);
}

// The tail is cut before the count and the finite check: 13 numbers become 10, two samples, and
// can pass, while 9 become 5, one sample, and are refused.
std::optional<std::vector<float>> GhostRun::decode(std::string_view bytes) {
    std::optional<std::vector<float>> values = eng::decode_float_array(bytes);
    if (!values) return std::nullopt;
    // Only whole samples count: a stray tail would be read as part of a sample that is not there.
    values->resize(values->size() / STRIDE * STRIDE);
    if (values->size() / STRIDE < MIN_SAMPLES) return std::nullopt;
    // A non-finite number would put the ghost nowhere and poison the blend.
    if (!std::all_of(values->begin(), values->end(), [](float f) { return std::isfinite(f); })) return std::nullopt;
    return values;
}

std::optional<std::vector<float>> GhostRun::load(const fs::path& path) {
    std::optional<std::string> bytes = eng::read_file(path);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

// For map id "hub" the prefix is "HUB-": "HUB-1" belongs to the world, while a bare "HUB-" does so
// only as a mission id. The tape id itself is compared as it stands, case included.
bool GhostRun::is_world_tape(const std::string& tape_id, const std::string& map_id,
                             const std::vector<std::string>& mission_ids) {
    if (tape_id.empty()) return false;
    std::string prefix = map_id;
    for (char& c : prefix) c = (char)std::toupper((unsigned char)c);
    prefix += '-';
    if (tape_id.size() > prefix.size() && tape_id.compare(0, prefix.size(), prefix) == 0) return true;
    return std::find(mission_ids.begin(), mission_ids.end(), tape_id) != mission_ids.end();
}

bool GhostRun::play(const std::string& tape_id) {
    // The old ghost goes first, so a failed load leaves none racing rather than the previous
    // tape's.
    stop_ghost();
    std::optional<fs::path> path = path_for(tape_id);
    if (!path) return false;
    std::optional<std::vector<float>> run = load(*path);
    if (!run) return false;
    // _pose() returns early without samples, so the run and the index are set before the figure is
    // posed. The clock is left alone: a ghost started mid-run appears where it was at that clock
    // time.
    _play = std::move(*run);
    _i = 0;
    _make_ghost(tape_id);
    // Placed at once, so no frame shows it at the world's origin before the next tick.
    _pose();
    return true;
}

void GhostRun::stop_ghost() {
    // The figure has no callbacks of its own, so freeing it now is safe at any point.
    if (eng::Node3D* g = _ghost.get()) eng::Node::free_now(g);
    _ghost.reset();
    _ghost_label.reset();
    _play.clear();
    _i = 0;
}

void GhostRun::restart() {
    clock = 0.0;
    // With _next at 0 the next physics tick records the new run's first sample.
    _next = 0.0;
    _rec.clear();
    _i = 0;
    if (_ghost) _pose();
}

void GhostRun::_physics_process(double dt) {
    // The clock moves first, so the sample and the ghost's pose below belong to the same moment.
    // Without a hero the clock still runs and nothing is recorded.
    clock += dt;

    if (QZ5Player* hero = player.get(); hero && clock >= _next) {
        // Counted from the sample's own time, so a sample falls every third or fourth tick.
        _next = clock + RATE;
        Vec3 p = hero->get_global_position();
        _rec.insert(_rec.end(), {(float)clock, p.x, p.y, p.z, (float)hero->facing});
    }

    if (_ghost) _pose();
}

void GhostRun::_pose() {
    eng::Node3D* ghost = _ghost.get();
    const size_t n = _play_samples();
    if (!ghost || n == 0) return;
    auto t_of = [&](size_t s) { return (double)_play[s * STRIDE]; };

    // The search below only moves _i forward, so going back in time needs _i set to 0, as
    // restart() does.
    if (_i < 0 || (size_t)_i >= n) _i = 0;
    while ((size_t)_i + 1 < n && t_of(_i + 1) <= clock) ++_i;
    const size_t a = (size_t)_i;
    const size_t b = std::min(a + 1, n - 1);

    const double span = t_of(b) - t_of(a);
    // Samples at 1.00 and 1.05 with the clock at 1.04 give k = 0.8. Before the first sample the
    // clamp holds k at 0. At the last sample a equals b, and the span of 0 takes k = 1 instead of
    // dividing by it.
    const float k = span > 0.0 ? (float)std::clamp((clock - t_of(a)) / span, 0.0, 1.0) : 1.0f;

    const float* sa = &_play[a * STRIDE];
    const float* sb = &_play[b * STRIDE];
    const Vec3 pa{sa[1], sa[2], sa[3]}, pb{sb[1], sb[2], sb[3]};
    // Blended as an angle, so a turn across the wrap at half a circle goes the short way round.
    const float yaw = eng::lerp_angle(sa[4], sb[4], k);
    ghost->set_global_transform({eng::basis_from_euler({0.0f, yaw, 0.0f}), pa + (pb - pa) * k});
    // With the last sample at 60 s the ghost stands there until 62 s and is then hidden, not
    // freed, so restart() can show it again.
    ghost->set_visible(clock <= t_of(n - 1) + LINGER);
}

void GhostRun::_make_ghost(const std::string& tape_id) {
    if (!_material) {
        _material = std::make_shared<eng::StandardMaterial3D>(GHOST_ALBEDO);
        _material->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
        _material->emission_enabled = true;
        _material->emission = GHOST_EMISSION;
        _material->emission_energy_multiplier = GHOST_EMISSION_ENERGY;
    }

    auto ghost_owner = std::make_unique<eng::Node3D>("Ghost");
    eng::Node3D* ghost = ghost_owner.get();
    // Placed in world coordinates: it must not follow this node.
    ghost->set_as_top_level(true);

    auto body_mesh = std::make_shared<eng::CapsuleMesh>(0.36f, 1.35f);
    auto* body = ghost->add<eng::MeshInstance3D>(body_mesh);
    body->set_name("Body");
    body->material_override = _material;
    body->set_position({0.0f, 0.95f, 0.0f});

    auto head_mesh = std::make_shared<eng::SphereMesh>(0.25f, 24, 12);
    auto* head = ghost->add<eng::MeshInstance3D>(head_mesh);
    head->set_name("Head");
    head->material_override = _material;
    head->set_position({0.0f, 1.83f, 0.0f});

    Game* game = Game::instance();
    const double best = game ? game->best_time(tape_id) : -1.0;
    char text[256];
    // snprintf cuts the text at 255 bytes, so a long id shortens the label and cannot overrun the
    // buffer.
    std::snprintf(text, sizeof text, "Best run to %s \u00b7 %s", tape_id.c_str(), Game::clock(best).c_str());
    auto* label = ghost->add<eng::Label3D>(text);
    label->set_name("Label");
    label->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
    label->font_size = 36;
    label->outline_size = 10;
    label->modulate = LABEL_COLOR;
    label->set_position({0.0f, 2.5f, 0.0f});

    // The parent owns the figure from here on; the members below are weak references, which is why
    // stop_ghost() tests _ghost before freeing.
    add(std::move(ghost_owner));
    _ghost = ghost;
    _ghost_label = label;
}
