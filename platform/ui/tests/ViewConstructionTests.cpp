// Views are made only through View::make (each class's create), which runs the second construction
// step didInit: no view class has a public constructor.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShieldView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <string>
#include <type_traits>

namespace morvelt {

// is_constructible is false for a private or protected constructor as well as for none, so any of
// these classes gaining a public constructor stops the build here.
static_assert(!std::is_constructible_v<View, Rect> && !std::is_default_constructible_v<View>);
static_assert(!std::is_constructible_v<Control, Rect>);
static_assert(!std::is_constructible_v<ChoiceView, Rect>);
static_assert(!std::is_constructible_v<ActionSheet, Rect>);
static_assert(!std::is_constructible_v<AlertView, Rect>);
static_assert(!std::is_constructible_v<ActivityIndicatorView, ActivityIndicatorViewStyle>);
// Button is checked with the type and frame that Button::create takes.
static_assert(!std::is_constructible_v<Button, ButtonType, Rect>);
static_assert(!std::is_constructible_v<ImageView, Rect>);
// Label is also checked without arguments, like View.
static_assert(!std::is_constructible_v<Label, Rect> && !std::is_default_constructible_v<Label>);
static_assert(!std::is_constructible_v<NavigationBar, Rect>);
static_assert(!std::is_constructible_v<PopoverView, Rect>);
static_assert(!std::is_constructible_v<RefreshControl, Rect>);
static_assert(!std::is_constructible_v<ScrollView, Rect>);
static_assert(!std::is_constructible_v<ShieldView, Rect>);
// TableView and TableViewCell are checked with a style argument, besides or instead of a frame.
static_assert(!std::is_constructible_v<TableView, Rect, TableViewStyle>);
static_assert(!std::is_constructible_v<TableViewCell, TableViewCellStyle, std::string>);
static_assert(!std::is_constructible_v<TextField, Rect>);
static_assert(!std::is_constructible_v<TextView, Rect>);
// Window is checked too, though these tests reach theirs only through Driver.
static_assert(!std::is_constructible_v<Window, Rect>);

} // namespace morvelt
