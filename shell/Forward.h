#pragma once

#include <cstdint>

namespace morvelt {
class AppDelegate;
class BasicVC;
class FileCell;
class NavBar;
class NavBarDelegate;
class PopoverContent;
class PopoverContentDelegate;
class QuickMessage;
class ToolBar;
class ToolBarBtnDelegate;
class TQRSplitViewController;
enum class DetailViewMode : int32_t;
} // namespace morvelt
