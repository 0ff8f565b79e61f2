// The hero's five outfits, each a hat with a power: the table, the worn outfit from the save
// profile, and putting one on a hero (saves the choice, sets the movement powers, shows the hat).
#pragma once

#include <array>
#include <string>

class QZ5Player;
class QZ5Visual;

// One row of the outfit table.
struct Outfit {
    std::string id;
    std::string name;
    std::string power;
};

class Outfits {
public:
    // In wardrobe order; the first row is the fallback for any unknown id.
    static const std::array<Outfit, 5> LIST;

    // The durag's ground speed and acceleration factor.
    static constexpr double DURAG_SPEED = 1.2;
    // Reach of the headphones' pickup beams and of the gold hat's CD magnet, metres.
    static constexpr double BEAM_RANGE = 35.0;
    static constexpr double MAGNET_RANGE = 5.0;

    // The profile's `outfit` as text, "bucket" when absent (or with no profile service).
    // Not checked against the table.
    static std::string current();
    // The row with this id, else the first row.
    static const Outfit& info(const std::string& id);
    // Stores and saves the choice, sets the hero's two movement powers from this outfit alone,
    // then shows the hat on the look when one is given. Either pointer may be null.
    static void wear(const std::string& id, QZ5Player* player, QZ5Visual* vis = nullptr);
};
