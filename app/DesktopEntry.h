#pragma once

#include "platform/foundation/Result.h"

#include <optional>
#include <string>

namespace morvelt {

class Settings;

// The desktop entry that registers the application: `resources/morvelt.desktop.in` with Exec= this
// executable and the MIME types it opens, among them the URL schemes of the sign-in returns
// ("x-scheme-handler/db-<DROPBOX_APP_KEY>", "x-scheme-handler/yandex-<YANDEX_CLIENT_ID>") when those
// settings are set. With `home`, Exec= passes `--home home`, so that what the desktop hands over reaches
// the instance of that container. Fails for a path with a control character other than tab, newline
// or return (a desktop entry cannot hold one).
Result<std::string> desktopEntry(const std::string& executable, const Settings& settings,
                                 const std::optional<std::string>& home = std::nullopt);

// The path of the running executable.
std::string currentExecutable();

} // namespace morvelt
