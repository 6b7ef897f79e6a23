/*
 * Turns command-line FILEs and URLs into absolute paths or URL texts, then hands each to the
 * application. normalizedInputs runs before the inputs leave the process; handOverInputs runs
 * after the launch and tells the two kinds apart only by a leading '/'.
 */
#include "app/LaunchInputs.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/URL.h"
#include "platform/sdl/DocumentHandOver.h"
#include "platform/ui/Application.h"

namespace morvelt {

namespace {

std::string absolutePath(const std::string& path, const std::string& workingDirectory)
{
    // A relative path is joined to the working directory, so "notes.zip" in "/home/u" becomes
    // "/home/u/notes.zip".
    if (!path.empty() && path[0] == '/') return path;
    return Path::stringByAppendingPathComponent(workingDirectory, path);
}

// "scheme:..." with a scheme of letters, digits, "+", "-" and "." that begins with a letter.
bool hasScheme(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

} // namespace

std::vector<std::string> normalizedInputs(const std::vector<std::string>& inputs, const std::string& workingDirectory)
{
    std::vector<std::string> normalized;
    for (const auto& input : inputs) {
        const std::string asPath = absolutePath(input, workingDirectory);
        // An existing file wins even when its text looks like a URL, such as a file named "a:b".
        // Text without a scheme is treated as a path even if no file exists there.
        if (FileManager::attributesOfItem(asPath) || !hasScheme(input)) {
            normalized.push_back(asPath);
            continue;
        }
        auto url = URL::parse(input);
        // A file URL whose path cannot be extracted falls through and is kept as a URL.
        if (url && url->isFileURL()) {
            if (auto path = url->filePath()) {
                normalized.push_back(*path);
                continue;
            }
        }
        normalized.push_back(input);
    }
    return normalized;
}

void handOverInputs(const std::vector<std::string>& inputs, const Container& container)
{
    for (const auto& input : inputs) {
        if (!input.empty() && input[0] == '/') {
            // A failed copy is reported by the hand-over itself.
            (void)DocumentHandOver::handOver(input, container);
        } else if (!Application::shared().handleOpenURL(input)) {
            // A refused URL is only logged; the remaining inputs are still handed over.
            Log::line("morvelt", "The application did not take a URL of the command line");
        }
    }
}

} // namespace morvelt
