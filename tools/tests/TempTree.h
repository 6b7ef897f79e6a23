#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace morvelt {

// A folder of made-up source files for a scanner test, removed with the object. `name` keeps the trees
// of different test programs apart; the process id keeps parallel runs apart.
class TempTree {
public:
    explicit TempTree(const std::string& name)
    {
        root_ = std::filesystem::temp_directory_path() / ("morvelt-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~TempTree() { std::filesystem::remove_all(root_); }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    void write(const std::string& relative, const std::string& content) const
    {
        std::filesystem::path p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << content;
    }

private:
    std::filesystem::path root_;
};

} // namespace morvelt
