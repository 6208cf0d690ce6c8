#pragma once

namespace qm {

// A piece of the container's state the installation may not have (no account, no database): none instead
// of a failure. `get` returns a reference to it.
template <typename Get> auto optionalState(Get&& get) -> decltype(&get()) {
    try {
        return &get();
    } catch (...) {
        return nullptr;
    }
}

} // namespace qm
