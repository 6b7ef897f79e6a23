/*
 * Keeps one optional maker per `Kind` in a static table built on first use and indexed by the
 * enum's value. `setMaker` replaces that slot, `make` calls the maker or returns null, and `reset`
 * empties every slot.
 */
#include "shell/ScreenFactory.h"

#include "shell/BasicVC.h"

#include <array>

namespace morvelt {

namespace {
std::array<ScreenFactory::Maker, 3>& makers()
{
    static std::array<ScreenFactory::Maker, 3> table;
    return table;
}
} // namespace

void ScreenFactory::setMaker(Kind kind, Maker maker)
{
    makers()[size_t(kind)] = std::move(maker);
}

std::shared_ptr<BasicVC> ScreenFactory::make(Kind kind)
{
    const auto& maker = makers()[size_t(kind)];
    return maker ? maker() : nullptr;
}

void ScreenFactory::reset()
{
    for (auto& maker : makers()) maker = nullptr;
}

} // namespace morvelt
