// A command-line harness around the local folder store's listing and paste, for the file-operations
// benchmark (not a product feature).
//
//   morvelt-fileops list FOLDER                          prints the number of records
//   morvelt-fileops paste FROM TO [--move] [--overwrite] copies (or moves) FROM to the path TO
//
// Exit status: 0 YES, 1 NO (the reason on stderr), 2 bad usage.
#include "browser/FolderVC.h"
#include "browser/LocalPaste.h"

#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    using namespace morvelt;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 3) {
        std::cout << FolderVC::listFolder(argv[2], {}).size() << "\n";
        return 0;
    }
    if (command == "paste" && argc >= 4) {
        auto mode = LocalPaste::Mode::Copy;
        bool overwrite = false;
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], "--move") == 0) mode = LocalPaste::Mode::Move;
            else if (std::strcmp(argv[i], "--overwrite") == 0) overwrite = true;
            else return 2;
        }
        auto pasted = LocalPaste::paste(argv[2], argv[3], mode, overwrite);
        if (!pasted) std::cerr << pasted.error().message << "\n";
        return pasted ? 0 : 1;
    }
    std::cerr << "usage: morvelt-fileops list FOLDER | paste FROM TO [--move] [--overwrite]\n";
    return 2;
}
