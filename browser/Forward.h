#pragma once

namespace morvelt {
class FileVC;
class HomeVC;
} // namespace morvelt
