#pragma once

#include "platform/foundation/Result.h"

#include <memory>
#include <optional>
#include <string>

namespace morvelt {

// The application's container: a home folder holding Documents, Library/Caches, Library/Preferences
// and tmp. Immutable once opened, so it may be read from any thread.
class Container {
public:
    // The home to use: `explicitHome` (from --home), else $MORVELT_HOME, else $XDG_DATA_HOME/morvelt,
    // else ~/.local/share/morvelt. Empty variables count as unset; a relative XDG_DATA_HOME is ignored.
    static std::string resolveHome(const std::optional<std::string>& explicitHome = std::nullopt);

    // Makes `home` absolute and creates it with its standard folders.
    static Result<std::shared_ptr<const Container>> open(const std::string& home);

    // The container in use, set by the application at start and by tests. When none was set, the
    // resolved default home is opened on first use. Thread-safe.
    static std::shared_ptr<const Container> current();
    static void setCurrent(std::shared_ptr<const Container> container);

    const std::string& home() const { return home_; }
    std::string documents() const { return home_ + "/Documents"; }
    std::string library() const { return home_ + "/Library"; }
    std::string caches() const { return home_ + "/Library/Caches"; }
    std::string preferences() const { return home_ + "/Library/Preferences"; }
    std::string tmp() const { return home_ + "/tmp"; }

    explicit Container(std::string home) : home_(std::move(home)) {}

private:
    std::string home_;
};

} // namespace morvelt
