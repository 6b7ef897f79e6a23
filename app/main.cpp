// morvelt: parses the command line and starts the window host.

#include "app/Arguments.h"
#include "app/MyFilesLaunch.h"
#include "platform/sdl/ApplicationHost.h"

#include <iostream>

int main(int argc, char** argv)
{
    auto parsed = morvelt::parseArguments(argc, argv);
    if (!parsed) {
        std::cerr << "morvelt: " << parsed.error().message << "\n" << morvelt::usage();
        return 2;
    }
    if (parsed->help) {
        std::cout << morvelt::usage();
        return 0;
    }
    // FIXME: the application's own launch replaces the My Files stand-in once it exists.
    auto delegate = std::make_shared<morvelt::MyFilesLaunch>();
    return morvelt::runApplication(parsed->options, delegate);
}
