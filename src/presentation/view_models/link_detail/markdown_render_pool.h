#pragma once

#include <functional>

namespace qm {

// The threads that cut, lay out and paint the text pieces of the detail page away from the window's thread.
// They lay text out with the application's fonts, so they end when the application is about to quit, while
// its fonts are still there (a thread that ended after the application would free font caches that are
// gone); work asked for later starts them again.
class MarkdownRenderPool {
public:
    // Runs the work on a pool thread, starting the pool when there is none and `start` says so; false when it
    // was not run.
    static bool run(std::function<void()> work, bool start = true);
    // The pool is ending: a long run of work stops after its current step.
    static bool closing();
    // Lowers the calling worker below the window's thread, which matters more than a piece further down the
    // text, and names it (once per thread).
    static void yieldToTheWindow();
};

} // namespace qm
