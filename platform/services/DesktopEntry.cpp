/*
 * Parses the [Desktop Entry] group of a .desktop file into a DesktopEntry and turns its Exec line
 * into the argument vector for one file. parse keeps a handful of keys, unescaping string values
 * and splitting the MIME list. arguments first splits Exec into words by its quoting and only then
 * expands field codes inside each word, so a path with spaces or quotes stays one argument.
 */
#include "platform/services/DesktopEntry.h"

#include "platform/foundation/URL.h"

#include <cerrno>
#include <sstream>

namespace morvelt {

namespace {

std::string trimmed(const std::string& text)
{
    // Strips spaces, tabs and CRs at both ends, and an all-blank line becomes empty.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A value of the string type: "\s", "\n", "\t", "\r" and "\\" escapes.
std::string unescaped(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps both characters, so \x stays \x, while a\sb becomes "a b".
        default: out += '\\', out += value[i]; break;
        }
    }
    return out;
}

std::vector<std::string> listOf(const std::string& value)
{
    std::vector<std::string> items;
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ';'))
        if (!trimmed(item).empty()) items.push_back(trimmed(item));
    return items;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const std::string& text, std::string id)
{
    DesktopEntry entry;
    entry.id = std::move(id);
    std::string type;
    bool inGroup = false;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other group header, such as a [Desktop Action ...] group, ends the keys that
            // count.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Localised keys ("Name[de]") are not used: the untranslated name is shown.
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "Type") type = value;
        else if (key == "Name") entry.name = unescaped(value);
        else if (key == "Exec") entry.exec = unescaped(value);
        else if (key == "TryExec") entry.tryExec = unescaped(value);
        else if (key == "MimeType") entry.mimeTypes = listOf(value);
        else if (key == "Hidden") entry.hidden = value == "true";
        else if (key == "Terminal") entry.terminal = value == "true";
    }
    // A hidden entry is returned whatever its Type or Exec, so handlersForType can still let it
    // hide later files of its id.
    if (entry.hidden) return entry;
    if (type != "Application" || entry.exec.empty()) return std::nullopt;
    if (entry.name.empty()) entry.name = entry.id;
    return entry;
}

Result<std::vector<std::string>> DesktopEntry::arguments(const std::string& path) const
{
    // Split first (quotes group, a backslash inside quotes escapes the next character), then expand the
    // field codes of each argument, so that nothing the path holds is ever split or quoted again.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') quoted = false;
            else if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
            else word += c;
        } else if (c == '"') {
            // An opening quote starts a word even with nothing in it, so "" yields an empty
            // argument, and a"b c"d is the single word "ab cd".
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            // Runs of spaces or tabs outside quotes separate words, and a backslash outside quotes
            // is an ordinary character.
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return Error{"Unbalanced quote in Exec", EINVAL};
    if (inWord) words.push_back(std::move(word));

    std::vector<std::string> argv;
    for (const auto& w : words) {
        // A word that is only a file code becomes the file; codes inside a word are expanded in place.
        if (w == "%f" || w == "%F") {
            argv.push_back(path);
            continue;
        }
        if (w == "%u" || w == "%U") {
            argv.push_back(URL::fileURL(path).absoluteString());
            continue;
        }
        std::string out;
        bool dropped = false;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%' || i + 1 == w.size()) {
                out += w[i];
                continue;
            }
            const char code = w[++i];
            if (code == '%') out += '%';
            else if (code == 'f' || code == 'F') out += path;
            else if (code == 'u' || code == 'U') out += URL::fileURL(path).absoluteString();
            else dropped = true; // %i %c %k and the deprecated codes
        }
        // A word made only of dropped codes vanishes, but text around them stays: with the path
        // /tmp/a b.txt, viewer --title=%c %i %F gives {viewer, --title=, /tmp/a b.txt}.
        if (!out.empty() || !dropped) argv.push_back(std::move(out));
    }
    // Fails when nothing is left or the program word is empty, as for Exec=%i.
    if (argv.empty() || argv[0].empty()) return Error{"Empty Exec", EINVAL};
    return argv;
}

} // namespace morvelt
