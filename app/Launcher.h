#pragma once

#include "app/Arguments.h"

namespace morvelt {

// Runs the application for parsed arguments: prints the desktop entry, or passes the FILEs and URLs to
// an instance already running on the same container and exits, or launches (listening for later
// instances unless it only takes a screenshot) and hands the FILEs and URLs over after the launch.
// Answers the exit status.
int runMorvelt(const Arguments& arguments);

} // namespace morvelt
