#pragma once

#include <functional>
#include <memory>

namespace morvelt {

class BasicVC;

// Makes the screens that the shell puts up without knowing their classes: the ones the navigation bar's
// view-mode menu pushes on the iPad detail pane (a home list, a preview pane, an archive drop zone) and
// the iPhone slide-in preview panel. The module that defines those screens registers a maker for each
// kind at start-up; a kind without a maker makes nothing. Main thread only.
class ScreenFactory {
public:
    enum class Kind { Home, Preview, Archive };
    using Maker = std::function<std::shared_ptr<BasicVC>()>;

    static void setMaker(Kind kind, Maker maker);
    // A new screen of the kind, or none when no maker is registered.
    static std::shared_ptr<BasicVC> make(Kind kind);
    // Forgets every maker.
    static void reset();
};

} // namespace morvelt
