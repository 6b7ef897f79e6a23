#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace morvelt {

class Settings;

// The desktop entry that registers the application: `resources/morvelt.desktop.in` with Exec= this
// executable and the MIME types it opens, among them the URL schemes of the sign-in returns
// ("x-scheme-handler/db-<DROPBOX_APP_KEY>", "x-scheme-handler/yandex-<YANDEX_CLIENT_ID>") when those
// settings are set.
Result<std::string> desktopEntry(const std::string& executable, const Settings& settings);

// The path of the running executable.
std::string currentExecutable();

} // namespace morvelt
