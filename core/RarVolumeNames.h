#pragma once

#include <string>

namespace morvelt {

// The names of the volumes of a RAR set, from the name of one of them. In the newer numbering the
// last digits of the file name count the volumes ("set.part1.rar", "set.part2.rar"...); in the older
// one the first volume ends in ".rar" and the next ones in ".r00", ".r01"... ".r99", ".s00"...
struct RarVolumeNames {
    // "set.part3.rar" -> "set.part1.rar" (the digits keep their width); "set.r05" -> "set.rar".
    static std::string first(const std::string& path, bool newNumbering);
    // "set.part1.rar" -> "set.part2.rar", "set.part9.rar" -> "set.part10.rar"; "set.rar" -> "set.r00",
    // "set.r99" -> "set.s00". The name itself when it holds no volume number.
    static std::string next(const std::string& path, bool newNumbering);
};

} // namespace morvelt
