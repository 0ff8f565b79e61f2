// Typed synchronous signals. A connection made with a target node is dropped when that
// node is freed; the signal itself dies with its owner.
#pragma once

#include "engine/scene/object_id.h"

#include <functional>
#include <vector>

namespace eng {

class Node;

template <class... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;
    enum Flags { NONE = 0, ONE_SHOT = 1 };

    // Returns a connection id for disconnect(). A null target lives as long as the signal.
    int connect(Node* target, Handler fn, int flags = NONE);
    int connect(Handler fn, int flags = NONE) { return connect(nullptr, std::move(fn), flags); }
    void disconnect(int id) {
        for (auto& c : _conns)
            if (c.id == id) c.dead = true;
    }
    void disconnect_all() { _conns.clear(); }
    bool is_connected(int id) const {
        for (auto& c : _conns)
            if (c.id == id && !c.dead) return true;
        return false;
    }
    int connection_count() const;

    void emit(Args... args);

private:
    struct Conn {
        int id;
        ObjectId target;  // 0: no target
        bool has_target;
        int flags;
        Handler fn;
        bool dead = false;
    };
    std::vector<Conn> _conns;
    int _next_id = 1;
    int _emitting = 0;
};

}  // namespace eng

#include "engine/scene/signal_impl.h"
