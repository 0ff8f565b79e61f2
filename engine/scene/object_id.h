// Ids of live nodes, so that lists which may outlive a node can check it is still there.
#pragma once

#include <cstdint>

namespace eng {

using ObjectId = uint64_t;

class Node;
// The live node with this id, or nullptr once it has been freed.
Node* node_from_id(ObjectId id);

}  // namespace eng

namespace eng {
ObjectId object_id_of(const Node* n);
}  // namespace eng
