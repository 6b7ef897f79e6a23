// imagegen: draws every image of the application's table as PNG.
//
//   imagegen OUTDIR [NAME...]   write all images (or the named ones) into OUTDIR
//   imagegen --list             print the table as a Markdown list (name, size, what it shows)

#include "tools/imagegen/ImageTable.h"
#include "tools/imagegen/Painter.h"

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

using namespace morvelt::imagegen;

namespace {

// Prints one bullet per entry in table order, e.g. "- `name` (w x h): shows"; always returns 0.
int list()
{
    for (const ImageSpec& s : imageTable())
        std::cout << "- `" << s.name << "` (" << s.width << " x " << s.height << "): " << s.shows << "\n";
    return 0;
}

bool write(const ImageSpec& spec, const std::filesystem::path& folder)
{
    // The surface has the entry's pixel size; the context is destroyed before the write, once
    // drawing is done.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, spec.width, spec.height);
    cairo_t* cr = cairo_create(surface);
    paint(cr, spec);
    cairo_destroy(cr);
    std::filesystem::path file = folder / (spec.name + ".png");
    cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
    // The surface is freed before the status is checked, so a failed write leaks nothing.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::cerr << "imagegen: cannot write " << file << ": " << cairo_status_to_string(status) << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::cerr << "usage: imagegen OUTDIR [NAME...] | imagegen --list\n";
        // A missing argument exits with 2; an explicit help request prints usage and exits with 0.
        return argc < 2 ? 2 : 0;
    }
    if (std::string(argv[1]) == "--list") return list();

    std::filesystem::path folder = argv[1];
    std::error_code ec;
    // The error_code overload accepts an existing folder and reports a failure instead of
    // throwing.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::cerr << "imagegen: cannot create " << folder << ": " << ec.message() << "\n";
        return 1;
    }

    std::set<std::string> wanted;
    // Every name is checked before anything is drawn, so one unknown name writes no image.
    for (int i = 2; i < argc; ++i) {
        const ImageSpec* spec = findImage(argv[i]);
        if (!spec) {
            std::cerr << "imagegen: no image named " << argv[i] << "\n";
            return 1;
        }
        // Storing the table's own name lets "x" and "x.png" select the same entry and merges
        // duplicates.
        wanted.insert(spec->name);
    }

    int written = 0;
    for (const ImageSpec& spec : imageTable()) {
        // An empty set means no names were given, so every image is drawn; images come in table
        // order, not argument order.
        if (!wanted.empty() && !wanted.count(spec.name)) continue;
        // Stops at the first failed write; images written before it stay in the folder.
        if (!write(spec, folder)) return 1;
        ++written;
    }
    std::cout << "imagegen: wrote " << written << " images into " << folder.string() << "\n";
    return 0;
}
