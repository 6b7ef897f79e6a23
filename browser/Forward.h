#pragma once

namespace morvelt {
class FileVC;
} // namespace morvelt
