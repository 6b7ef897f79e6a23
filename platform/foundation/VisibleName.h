#pragma once

#include <string>
#include <string_view>

namespace morvelt {

// A name (of a file, folder or attachment) as it is shown: the characters that would change how the
// rest of it reads are shown as symbols instead of acting, so a name cannot disguise its extension or
// break its line. C0 controls show as their control pictures (U+2400 + code), DEL as U+2421, the line
// breaks beyond ASCII (U+0085, U+2028, U+2029) as U+2424, and the bidirectional controls (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as their code point, "<U+202E>". Everything else
// is kept as it is.
std::string visibleName(std::string_view name);

} // namespace morvelt
