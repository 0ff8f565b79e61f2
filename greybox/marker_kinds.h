// One row per marker `type`: how the builder makes what the marker places, which of the
// builder's lists holds it, the title label beside it, and how the world rules wire its
// signals. A new kind of map object is its object file (with `make(marker)`) and one row
// (built with `placed<T>`).
#pragma once

#include "greybox/greybox_builder.h"
#include "greybox/map_data.h"

#include <string>
#include <vector>

class WorldRules;

class MarkerKinds {
public:
    // The title label the builder adds beside the object; size 0 for none.
    struct Label {
        float up = 0.0f;               // metres above the marker's point
        int size = 0;                  // font size
        float range = 0.0f;            // shown up to this distance
        const char* colour = nullptr;  // null: the marker colour
    };
    struct Kind {
        const char* type = "";
        // Makes everything the marker places (nodes, touch area, list entries).
        void (*build)(GreyboxBuilder&, const MapEntry&) = nullptr;
        // The builder list that holds the object, as named in the builder ("" for none).
        const char* list = "";
        Label label{};
        // Connects the rules to every object of this kind in the builder's list; null when
        // the rules have nothing to say about it.
        void (*wire)(WorldRules&, GreyboxBuilder&) = nullptr;
    };

    static const std::vector<Kind> TABLE;
    // The row of a marker type; null for a type the builder ignores.
    static const Kind* find(const std::string& type);

    // The `build` of a row for a new kind of object: `T::make(marker)`, added under the
    // builder's root and kept in its `placed` list under the marker's type. With it a new
    // kind is its object file and one row; the row's `wire` finds the objects through
    // `GreyboxBuilder::placed_of<T>(type)`.
    template <class T>
    static void placed(GreyboxBuilder& b, const MapEntry& m) {
        T* o = b.root->add(T::make(m));
        b.placed[MapData::text(*m, "type")].push_back(o);
    }
};
