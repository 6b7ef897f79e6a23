#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace morvelt {

// The folder ("Inbox" in Documents) where the platform puts documents handed over to the application
// until the application moves them into its own inbox. Once emptied it goes, but only when the platform
// made it: a folder of that name that the user made stays, empty or not. Thread-safe.
class HandOverFolder {
public:
    // Holds `folder` while a document is copied into it: it is made when missing (and is then the
    // platform's), and is not removed while held.
    class Use {
    public:
        static Result<Use> enter(const std::string& folder);
        Use(Use&& other) noexcept;
        Use& operator=(Use&&) = delete;
        Use(const Use&) = delete;
        ~Use();

    private:
        explicit Use(std::string folder) : folder_(std::move(folder)) {}
        std::string folder_; // empty once moved from
    };

    // Removes `folder` when the platform made it, it is empty and no copy into it runs.
    static void removeIfEmptied(const std::string& folder);
};

} // namespace morvelt
