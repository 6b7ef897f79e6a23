#pragma once

namespace morvelt {
class ArchiveVC;
class FileVC;
class HomeVC;
class PreviewVC;
} // namespace morvelt
