// rar4-writer OUT.rar ENTRY...: writes a RAR 1.5-4.x archive of stored entries (a test tool).
//   NAME/          a folder entry
//   NAME=TEXT      a file entry holding TEXT
//   NAME@PATH      a file entry holding the bytes of the local file PATH
// Options apply to the entry that follows them:
//   --encrypted    mark it encrypted;  --damaged    store a wrong data checksum;
//   --zeros N      it holds N zero bytes (written as a hole).
#include "tests/support/rar4/Rar4Writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace morvelt;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: rar4-writer OUT.rar [--encrypted] [--damaged] [--zeros N] ENTRY...\n";
        return 2;
    }
    std::vector<Rar4Writer::Entry> entries;
    Rar4Writer::Entry next;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--encrypted") {
            next.encrypted = true;
            continue;
        }
        if (arg == "--damaged") {
            next.damaged = true;
            continue;
        }
        if (arg == "--zeros" && i + 1 < argc) {
            next.zeroSize = std::stoull(argv[++i]);
            continue;
        }
        size_t eq = arg.find('=');
        size_t at = arg.find('@');
        if (eq != std::string::npos && (at == std::string::npos || eq < at)) {
            next.name = arg.substr(0, eq);
            next.data = arg.substr(eq + 1);
        } else if (at != std::string::npos) {
            next.name = arg.substr(0, at);
            std::ifstream in(arg.substr(at + 1), std::ios::binary);
            if (!in) {
                std::cerr << "rar4-writer: cannot read " << arg.substr(at + 1) << "\n";
                return 1;
            }
            std::ostringstream data;
            data << in.rdbuf();
            next.data = data.str();
        } else if (!arg.empty() && arg.back() == '/') {
            next.name = arg.substr(0, arg.size() - 1);
            next.isFolder = true;
        } else if (next.zeroSize) {
            next.name = arg;
        } else {
            std::cerr << "rar4-writer: bad entry " << arg << "\n";
            return 2;
        }
        entries.push_back(next);
        next = {};
    }
    if (auto result = Rar4Writer::write(argv[1], entries); !result) {
        std::cerr << "rar4-writer: " << result.error().message << "\n";
        return 1;
    }
    return 0;
}
