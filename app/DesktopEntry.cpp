#include "app/DesktopEntry.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace morvelt {

namespace {

// One argument of Exec=, quoted twice over: in double quotes with `"`, "`", "$" and "\" escaped by a
// backslash (the quoting of the arguments), then as a string value, whose own escapes double every
// backslash and write tab, newline and return as \t, \n, \r; "%" is doubled because the field codes use
// it. So a "\" of the argument is written as four backslashes, a `"` as two and the quote. Other control
// characters cannot stand in a desktop entry.
Result<std::string> quotedExecArgument(const std::string& argument)
{
    std::string out = "\"";
    for (char c : argument) {
        switch (c) {
        case '\\': out += "\\\\\\\\"; break;
        case '"':
        case '`':
        case '$':
            out += "\\\\";
            out += c;
            break;
        case '%': out += "%%"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return Error{"a control character cannot stand in a desktop entry: " + argument, EINVAL};
            out += c;
        }
    }
    return out + "\"";
}

// A URL scheme made of a setting's value: lower-case letters, digits, "+", "-", "." only.
bool isSchemeText(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '+' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

Result<std::string> desktopEntry(const std::string& executable, const Settings& settings,
                                 const std::optional<std::string>& home)
{
    auto text = FileManager::readFile(Strings::resourcesDirectory() + "/morvelt.desktop.in");
    if (!text) return text.error();
    std::string types = "application/zip;application/vnd.rar;application/x-rar;";
    for (auto [prefix, name] :
         {std::pair{"db-", setting::DropboxAppKey}, std::pair{"yandex-", setting::YandexClientID}}) {
        const std::string value = settings.string(name);
        if (isSchemeText(value)) types += std::string("x-scheme-handler/") + prefix + value + ";";
    }
    auto exec = quotedExecArgument(executable);
    if (!exec) return exec.error();
    if (home) {
        auto quotedHome = quotedExecArgument(*home);
        if (!quotedHome) return quotedHome.error();
        *exec += " --home " + *quotedHome;
    }
    replaceAll(*text, "@EXEC@", *exec);
    replaceAll(*text, "@MIME_TYPES@", types);
    return *text;
}

std::string currentExecutable()
{
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string("morvelt");
}

} // namespace morvelt
