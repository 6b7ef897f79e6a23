// morvelt: parses the command line and starts the application.

#include "app/Arguments.h"
#include "app/Launcher.h"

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
    return morvelt::runMorvelt(*parsed);
}
