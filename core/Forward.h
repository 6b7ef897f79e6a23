/*
 * Declares the library's types ahead of their definitions, so headers can name them by pointer or
 * reference; each enum restates its int32_t base.
 */
#pragma once

#include <cstdint>

namespace morvelt {
class FileObject;
class FileSet;
class ClipboardManager;
class ClipboardSourceDelegate;
class ClipboardDestinationDelegate;
class ZipArchive;
class ZipArchiveDelegate;
class ZipDirectory;
class ZipCrypto;
struct ZipEntryName;
class ExtractionTarget;
class Morvelt;
class MorveltDelegate;
class RarExtractor;
enum class FileSourceKind : int32_t;
enum class ClipboardMode : int32_t;
} // namespace morvelt
