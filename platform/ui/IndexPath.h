#pragma once

#include <compare>
#include <ostream>

namespace morvelt {

// A row in a section of a table; ordered by section, then row.
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    auto operator<=>(const IndexPath&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const IndexPath& ip)
{
    return os << "[" << ip.section << "," << ip.row << "]";
}

} // namespace morvelt
