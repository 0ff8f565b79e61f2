// Template bodies of Signal; included by signal.h only.
#pragma once

namespace eng {

template <class... Args>
int Signal<Args...>::connect(Node* target, Handler fn, int flags) {
    Conn c;
    c.id = _next_id++;
    c.has_target = target != nullptr;
    c.target = target ? object_id_of(target) : 0;
    c.flags = flags;
    c.fn = std::move(fn);
    _conns.push_back(std::move(c));
    return _conns.back().id;
}

template <class... Args>
int Signal<Args...>::connection_count() const {
    int n = 0;
    for (auto& c : _conns)
        if (!c.dead && (!c.has_target || node_from_id(c.target))) ++n;
    return n;
}

template <class... Args>
void Signal<Args...>::emit(Args... args) {
    // Handlers may connect, disconnect or free nodes: iterate by index over a stable count.
    ++_emitting;
    size_t n = _conns.size();
    for (size_t i = 0; i < n && i < _conns.size(); ++i) {
        if (_conns[i].dead) continue;
        if (_conns[i].has_target && !node_from_id(_conns[i].target)) {
            _conns[i].dead = true;
            continue;
        }
        if (_conns[i].flags & ONE_SHOT) _conns[i].dead = true;
        Handler fn = _conns[i].fn;  // the vector may grow during the call
        fn(args...);
    }
    --_emitting;
    if (_emitting == 0) std::erase_if(_conns, [](const Conn& c) { return c.dead; });
}

}  // namespace eng
