#include "app/DesktopEntry.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"

#include <climits>
#include <unistd.h>

namespace morvelt {

namespace {

// Exec= quoting: the whole path in double quotes, with `"`, "`", "$" and "\" escaped by a backslash;
// "%" is doubled because the desktop entry's own field codes use it.
std::string quotedExec(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        if (c == '%') out += '%';
        out += c;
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

Result<std::string> desktopEntry(const std::string& executable, const Settings& settings)
{
    auto text = FileManager::readFile(Strings::resourcesDirectory() + "/morvelt.desktop.in");
    if (!text) return text.error();
    std::string types = "application/zip;application/vnd.rar;application/x-rar;";
    for (auto [prefix, name] :
         {std::pair{"db-", setting::DropboxAppKey}, std::pair{"yandex-", setting::YandexClientID}}) {
        const std::string value = settings.string(name);
        if (isSchemeText(value)) types += std::string("x-scheme-handler/") + prefix + value + ";";
    }
    replaceAll(*text, "@EXEC@", quotedExec(executable));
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
