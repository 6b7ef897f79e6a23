// The shell's views are made only through their create (View::make runs didInit): no public constructor.
#include "platform/services/ProgressOverlay.h"
#include "shell/FileCell.h"
#include "shell/HelpView.h"
#include "shell/ModalView.h"
#include "shell/NavBar.h"
#include "shell/QuickMessage.h"
#include "shell/TextFieldCatagory.h"
#include "shell/ToolBar.h"

#include <string>
#include <type_traits>
#include <vector>

namespace morvelt {

// Checked at compile time: if any of these types gained a public constructor taking these argument
// types, this file would stop building. FileCell and ToolBar take the same arguments through
// create in the tool bar tests.
static_assert(!std::is_constructible_v<FileCell, int, std::string>);
static_assert(!std::is_constructible_v<HelpView, Rect>);
static_assert(!std::is_constructible_v<ModalView, ModalViewStyle, std::vector<std::string>>);
static_assert(!std::is_constructible_v<NavBar, Rect, NavBarStyle>);
static_assert(!std::is_constructible_v<QuickMessage, Rect>);
static_assert(!std::is_constructible_v<TextFieldCatagory, Rect>);
static_assert(!std::is_constructible_v<ToolBar, Rect>);
// The platform's progress overlay is held to the same rule as the shell's own views.
static_assert(!std::is_constructible_v<ProgressOverlay, Rect>);

} // namespace morvelt
