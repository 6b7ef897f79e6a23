/*
 * Forward-declares the shell's classes and DetailViewMode, whose int32_t underlying type lets the
 * enum be declared without its enumerators.
 */
#pragma once

#include <cstdint>

namespace morvelt {
class AppDelegate;
class BasicVC;
class DropboxSignIn;
class FileCell;
class HandedOverDocument;
class NavBar;
class NavBarDelegate;
class PopoverContent;
class PopoverContentDelegate;
class QuickMessage;
class ScreenMaker;
class ToolBar;
class ToolBarBtnDelegate;
class TQRSplitCornersView;
class TQRSplitDividerView;
class TQRSplitViewController;
class TQRSplitViewControllerDelegate;
class YandexSignIn;
enum class DetailViewMode : int32_t;
} // namespace morvelt
