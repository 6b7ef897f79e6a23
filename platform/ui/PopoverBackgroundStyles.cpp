/*
 * Keeps the styles in a function-local map keyed by name. The empty name holds a
 * default-constructed style, which setup adds and style() falls back to.
 */
#include "platform/ui/PopoverBackgroundStyles.h"

#include "platform/ui/Image.h"

#include <map>

namespace morvelt {

namespace {
std::map<std::string, PopoverBackgroundStyle>& styleRegistry()
{
    static std::map<std::string, PopoverBackgroundStyle> styles;
    return styles;
}
} // namespace

void PopoverBackgroundStyles::setup()
{
    // try_emplace leaves an existing entry alone, so a style registered under "" survives later
    // setup calls.
    styleRegistry().try_emplace(std::string(), PopoverBackgroundStyle{});
}

void PopoverBackgroundStyles::registerStyle(const std::string& name, PopoverBackgroundStyle style)
{
    setup();
    if (!style.arrowImageName.empty()) {
        auto arrow = Image::named(style.arrowImageName);
        // When the image cannot be loaded, the style keeps the arrow sizes it was given.
        if (!arrow->isEmpty()) {
            style.arrowBase = arrow->size().width;
            style.arrowHeight = arrow->size().height;
        }
    }
    styleRegistry()[name] = std::move(style);
}

bool PopoverBackgroundStyles::has(const std::string& name)
{
    // Does not call setup, so after resetForTesting has("") is false until something calls setup.
    return styleRegistry().count(name) != 0;
}

const PopoverBackgroundStyle& PopoverBackgroundStyles::style(const std::string& name)
{
    setup();
    auto it = styleRegistry().find(name);
    // setup runs first so that at() finds the default even after resetForTesting cleared the map.
    return it != styleRegistry().end() ? it->second : styleRegistry().at(std::string());
}

void PopoverBackgroundStyles::resetForTesting()
{
    styleRegistry().clear();
}

} // namespace morvelt
