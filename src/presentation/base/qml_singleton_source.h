#pragma once

#include <functional>

namespace qm {

// The screens' QML singletons are made by the application's composition root, which knows the services
// they need: it installs a maker per type once, and the type's create() asks it. Without a maker, or when
// the maker cannot make one yet (no running application), the type makes its inert form.
template <typename T> class QmlSingletonSource {
public:
    using Maker = std::function<T*()>;

    static void install(Maker maker) { slot() = std::move(maker); }
    static T* make() { return slot() ? slot()() : nullptr; }

private:
    static Maker& slot() {
        static Maker maker;
        return maker;
    }
};

} // namespace qm
