#pragma once

namespace morvelt {
class PasscodePanel;
class PasscodeViewController;
class PasscodeViewControllerDelegate;
class PreviewController;
class PreviewControllerDataSource;
class ProgressOverlay;
struct PreviewContent;
} // namespace morvelt
