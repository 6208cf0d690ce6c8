#pragma once

#include <functional>

namespace qm {

// The threads that cut, lay out and paint the text pieces of the detail page away from the window's thread.
// They lay text out with the application's fonts, so none of them runs once the application object is gone:
// they end when its event loop ends (while its fonts are all there), and at the latest as the application
// object is destroyed, whether or not its event loop ever ran. Work asked for while the application closes
// is refused.
class MarkdownRenderPool {
public:
    // Runs the work on a pool thread, starting the pool when there is none and `start` says so; false when it
    // was not run (always while the application closes, or without one). Window's thread only.
    static bool run(std::function<void()> work, bool start = true);
    // The pool is ending: a long run of work stops after its current step.
    static bool closing();
    // Lowers the calling worker below the window's thread, which matters more than a piece further down the
    // text, and names it (once per thread).
    static void yieldToTheWindow();
};

} // namespace qm
