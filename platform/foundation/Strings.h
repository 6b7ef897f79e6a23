#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morvelt {

// The string table: English key to display text, read from strings/en.json in the resources folder.
// A key without an entry stands for itself. Immutable once loaded; the shared table may be read from
// any thread.
class Strings {
public:
    // $MORVELT_RESOURCES when set, else the resources folder the build was configured with.
    static std::string resourcesDirectory();

    // The table of the resources folder, loaded on first use.
    static std::shared_ptr<const Strings> shared();
    // Loads the shared table again (after tests change MORVELT_RESOURCES).
    static void reloadShared();

    // A missing file is an empty table; a damaged one is logged and read as empty. Entries whose
    // value is not text are skipped.
    explicit Strings(const std::string& file);

    std::string lookup(std::string_view key) const;
    size_t size() const { return table_.size(); }

private:
    std::unordered_map<std::string, std::string> table_;
};

// The display text for an English key from the shared table ("L" for localized).
std::string L(std::string_view key);

} // namespace morvelt
