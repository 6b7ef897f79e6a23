#include "core/RarVolumeNames.h"

#include <cctype>
#include <utility>

namespace morvelt {

namespace {

// Where the file name starts in `path` (0 when there is no "/").
size_t nameStartIn(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The extension's dot in the file name of `path`, or npos.
size_t extensionDotIn(const std::string& path)
{
    size_t dot = path.rfind('.');
    return dot == std::string::npos || dot < nameStartIn(path) ? std::string::npos : dot;
}

// The digits that number a volume in the newer numbering, the last ones of the file name:
// "set.part07.rar" -> where "07" starts and its length; npos when the name has none.
std::pair<size_t, size_t> volumeNumberIn(const std::string& path)
{
    size_t nameStart = nameStartIn(path);
    size_t end = path.size();
    while (end > nameStart && !std::isdigit(static_cast<unsigned char>(path[end - 1]))) --end;
    size_t begin = end;
    while (begin > nameStart && std::isdigit(static_cast<unsigned char>(path[begin - 1]))) --begin;
    return {begin == end ? std::string::npos : begin, end - begin};
}

} // namespace

std::string RarVolumeNames::first(const std::string& path, bool newNumbering)
{
    if (newNumbering) {
        auto [at, count] = volumeNumberIn(path);
        if (at == std::string::npos) return path;
        return std::string(path).replace(at, count, std::string(count - 1, '0') + "1");
    }
    size_t dot = extensionDotIn(path);
    return dot == std::string::npos ? path : path.substr(0, dot) + ".rar";
}

std::string RarVolumeNames::next(const std::string& path, bool newNumbering)
{
    std::string next = path;
    if (newNumbering) {
        auto [at, count] = volumeNumberIn(path);
        if (at == std::string::npos) return next;
        size_t i = at + count;
        while (i > at && next[i - 1] == '9') next[--i] = '0';
        if (i == at) next.insert(at, "1");
        else ++next[i - 1];
        return next;
    }
    size_t dot = extensionDotIn(path);
    if (dot == std::string::npos || next.size() - dot != 4) return next;
    auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(next[i])) != 0; };
    if (!digit(dot + 2) || !digit(dot + 3)) return next.replace(dot + 2, 2, "00");
    size_t i = next.size() - 1;
    while (i > dot + 1 && next[i] == '9') next[i--] = '0';
    ++next[i];
    return next;
}

} // namespace morvelt
