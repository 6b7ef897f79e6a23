#pragma once

#include "core/ClipboardManager.h" // CLIPBOARD_CHANGE_NOTIFICATION, "clipBoardChange"

namespace morvelt {

// The in-process notifications between screens (posted and delivered on the main thread) and the keys
// of their userInfo. Observers register for any sender and, where they must, ignore their own posts by
// comparing the sender with themselves.

// A file browser's batch ended with a success; "FOLDER_KEY" = the changed folder (FileObject record).
inline constexpr const char* FOLDER_DID_CHANGE_NOTIFICATION = "FOLDER_DID_CHANGE_NOTIFICATION";
// A browser copied or cut its selection to the clipboard; no userInfo.
inline constexpr const char* COPY_NOTIFICATION = "COPY_NOTIFICATION";
// Files were dragged out of a list (already in the clipboard, copy mode); no userInfo.
inline constexpr const char* DRAG_FILES_NOTIFICATION = "DRAG_FILES_NOTIFICATION";
// The archive pane asks for a zip of "FILE_KEY" (a FileSet), asking first for a password when
// "PASSWORD_KEY" (bool) is YES.
inline constexpr const char* ZIP_NOTIFICATION = "ZIP_NOTIFICATION";
// The archive pane asks to extract "FILE_KEY" (the archive's FileObject record).
inline constexpr const char* UNZIP_NOTIFICATION = "UNZIP_NOTIFICATION";
inline constexpr const char* UNRAR_NOTIFICATION = "UNRAR_NOTIFICATION";
// A preview screen should show "FILE_KEY" (the FileObject record of a local file).
inline constexpr const char* PREVIEW_FILE_NOTIFICATION = "PREVIEW_FILE_NOTIFICATION";
// A Dropbox sign-in returned and the client is linked; no userInfo.
inline constexpr const char* DB_LINK_NOTIFICATION = "DB_LINK_NOTIFICATION";
// The Yandex token was stored; no userInfo.
inline constexpr const char* YANDEX_TOKEN_NOTIFICATION = "YANDEX_TOKEN_NOTIFICATION";
// The split-view container accepted a split position; no userInfo.
inline constexpr const char* CHANGE_SPLIT_POSITION_NOTIFICATION = "change split position";

// userInfo keys.
inline constexpr const char* FILE_KEY = "FILE_KEY";
inline constexpr const char* FOLDER_KEY = "FOLDER_KEY";
inline constexpr const char* PASSWORD_KEY = "PASSWORD_KEY";

} // namespace morvelt
