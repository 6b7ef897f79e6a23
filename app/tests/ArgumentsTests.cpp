/*
 * Checks parseArguments against a table of command lines. Each is reduced to a short text of
 * idiom, home, screenshot path, the help and desktop-entry flags and the bracketed inputs, or to
 * the error message.
 */
#include "app/Arguments.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvelt;

namespace {

Result<Arguments> parse(std::vector<const char*> args)
{
    // parseArguments reads argv as main gets it, so the program name goes first.
    args.insert(args.begin(), "morvelt");
    return parseArguments(int(args.size()), args.data());
}

// The options as short text: "idiom home screenshot".
std::string describe(const Result<Arguments>& r)
{
    if (!r) return "error: " + r.error().message;
    const HostOptions& o = r->options;
    std::string inputs;
    for (auto& input : r->inputs) inputs += " [" + input + "]";
    // An unset home or screenshot shows as "-", so no arguments give "pad - -" and the idiom
    // defaults to pad.
    return std::string(o.idiom == UserInterfaceIdiom::Pad ? "pad" : "phone") + " " + o.home.value_or("-") + " " +
        o.screenshotPath.value_or("-") + (r->help ? " help" : "") + (r->desktopEntry ? " entry" : "") + inputs;
}

} // namespace

TEST(Arguments, ParsesTheOptionsAndRefusesWhatItDoesNotKnow)
{
    struct Case {
        std::vector<const char*> args;
        std::string expected;
    };
    // Among the cases, "--" ends the options so a later "--home" becomes an input, a lone "-" is
    // an input, and "--home=/a b" keeps its space.
    const std::vector<Case> cases{
        {{}, "pad - -"},
        {{"--idiom", "phone"}, "phone - -"},
        {{"--idiom=pad", "--home", "/tmp/h", "--screenshot", "out.png"}, "pad /tmp/h out.png"},
        {{"--idiom", "phone", "--home=/a b"}, "phone /a b -"},
        {{"--help"}, "pad - - help"},
        {{"--idiom", "watch"}, "error: unknown idiom \"watch\" (pad or phone)"},
        {{"--home"}, "error: --home needs a value"},
        {{"--screenshot="}, "error: --screenshot needs a file"},
        {{"--fullscreen"}, "error: unknown argument \"--fullscreen\""},
        {{"--desktop-entry"}, "pad - - entry"},
        {{"a.pdf", "--idiom", "phone", "db-x://1", "-"}, "phone - - [a.pdf] [db-x://1] [-]"},
        {{"--", "--home", "-x"}, "pad - - [--home] [-x]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, describe(parse(c.args))) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}
