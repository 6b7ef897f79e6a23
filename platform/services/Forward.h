/*
 * Forward declarations that let headers name these four classes without including them.
 */
#pragma once

namespace morvelt {
class PasscodePanel;
class PasscodeViewController;
class PasscodeViewControllerDelegate;
class ProgressOverlay;
} // namespace morvelt
