#pragma once

#include <cstdint>

namespace morvelt {

// The store a record belongs to; each browser names its own, and the clipboard keeps it as `source`.
enum class FileSourceKind : int32_t {
    None = -1, // the base file browser, which no screen shows
    LocalFolders = 0, // My Files, Inbox and XFolder
    Dropbox = 1,
    PhotoLibrary = 2,
    Box = 3,
    YandexDisk = 4,
    GoogleDrive = 5,
};

// What a paste of the clipboard's records does within one store.
enum class ClipboardMode : int32_t {
    Copy = 0,
    Cut = 1,
};

} // namespace morvelt
