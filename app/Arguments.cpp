/*
 * Parses the command line into an Arguments value and supplies the usage text. parseArguments
 * walks argv once, in order. Plain words, "-" and everything after "--" go to inputs. Options that
 * need a value take it either inline after "=" or from the next argument. The first unknown option
 * or bad value ends the parse with an Error.
 */
#include "app/Arguments.h"

#include <string_view>

namespace morvelt {

std::string usage()
{
    return "usage: morvelt [--idiom pad|phone] [--home DIR] [--screenshot FILE] [FILE|URL]...\n"
           "       morvelt --desktop-entry\n"
           "  --idiom          the device shown: pad (1024 x 768, the default) or phone (320 x 480)\n"
           "  --home           the application's folder (default: $MORVELT_HOME, else $XDG_DATA_HOME/morvelt)\n"
           "  --screenshot     run without a display, write the window as PNG to FILE and exit\n"
           "  --desktop-entry  print the desktop entry that registers morvelt for its URL schemes\n"
           "  FILE             copied into the inbox, as if another program handed it over\n"
           "  URL              handed to the application (a sign-in return)\n"
           "While morvelt runs on the same folder, a new one passes its FILEs and URLs to it, brings its\n"
           "window to the front and exits.\n";
}

Result<Arguments> parseArguments(int argc, const char* const* argv)
{
    Arguments args;
    bool onlyInputs = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // An empty argument, a lone "-" and any word not starting with '-' are inputs, kept in
        // command-line order.
        if (onlyInputs || arg.empty() || arg == "-" || arg[0] != '-') {
            args.inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyInputs = true;
            continue;
        }
        std::string_view value;
        std::string name(arg);
        bool inlineValue = false;
        // Only long options split at the first '=', so "--home=/a=b" gives the name "--home" and
        // the value "/a=b". A short form like "-h=1" stays whole and is reported as unknown.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            name = std::string(arg.substr(0, eq));
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        // Without an inline value this consumes argv[i + 1] and advances i past it, even when that
        // argument begins with '-'. A trailing "--idiom" fails with "--idiom needs a value".
        auto takeValue = [&]() -> Result<std::string> {
            if (inlineValue) return std::string(value);
            if (i + 1 >= argc) return Error{name + " needs a value"};
            return std::string(argv[++i]);
        };
        if (name == "--help" || name == "-h") {
            args.help = true;
        } else if (name == "--idiom") {
            auto v = takeValue();
            if (!v) return v.error();
            // The names "ipad" and "iphone" are accepted alongside "pad" and "phone".
            if (*v == "pad" || *v == "ipad") args.options.idiom = UserInterfaceIdiom::Pad;
            else if (*v == "phone" || *v == "iphone") args.options.idiom = UserInterfaceIdiom::Phone;
            else return Error{"unknown idiom \"" + *v + "\" (pad or phone)"};
        } else if (name == "--home") {
            auto v = takeValue();
            if (!v) return v.error();
            // An explicitly empty value, such as "--home=", is rejected here rather than taken as
            // the current folder.
            if (v->empty()) return Error{"--home needs a folder"};
            args.options.home = *v;
        } else if (name == "--desktop-entry") {
            args.desktopEntry = true;
        } else if (name == "--screenshot") {
            auto v = takeValue();
            if (!v) return v.error();
            if (v->empty()) return Error{"--screenshot needs a file"};
            args.options.screenshotPath = *v;
        } else {
            // The message quotes the whole argument, including any "=value" part.
            return Error{"unknown argument \"" + std::string(arg) + "\""};
        }
    }
    return args;
}

} // namespace morvelt
