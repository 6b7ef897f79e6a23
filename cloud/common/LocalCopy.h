#pragma once

#include <string>

namespace morvelt {

// Where local copies of one cloud store's files live:
// <cache>/<store>/<key folder>/<safe display name>. The key is the remote file's identity (an id, or a
// path the store compares as it does), escaped into one folder name, so two remote files of one name
// never share a copy; the server's name becomes one safe file name. Any thread.
class LocalCopy {
public:
    LocalCopy(const std::string& cacheFolder, const std::string& store);

    // The folder that holds every copy of the store.
    const std::string& root() const { return root_; }
    // The copy of the remote file `key` shown as `displayName`.
    std::string pathFor(const std::string& key, const std::string& displayName) const;
    // Makes the folder of a copy; answers whether it is there.
    bool prepare(const std::string& copyPath) const;
    // Forgets the copy of one remote file, or every copy.
    void drop(const std::string& key) const;
    void dropAll() const;
    // A new, unique path for a temporary file inside the root (its folder made).
    std::string temporaryFile() const;

    // `name` as one path component: "/" and NUL become "_"; empty, "." and ".." become "_".
    static std::string safeName(const std::string& name);
    // The folder name of a key: percent-escaped (a closing slash does not count), or its SHA-256 in
    // hexadecimal when that form is too long for a name.
    static std::string keyFolder(const std::string& key);
    // Longest escaped form kept readable.
    static constexpr size_t maximumReadableName = 200;

private:
    std::string root_;
};

} // namespace morvelt
