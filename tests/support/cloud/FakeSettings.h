#pragma once

#include "platform/foundation/tests/ScopedEnv.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvelt::testing {

// The settings (by name, as Settings reads them) that point the application at a fake service.
using FakeSettings = std::vector<std::pair<std::string, std::string>>;

// CA_BUNDLE: the test CA, whose certificates every fake serves.
FakeSettings caBundleSettings();

// One MORVELT_SETTING_<NAME>=value line each, as a shell can export them.
void printSettings(std::ostream& out, const FakeSettings& settings);

// Holds the settings (through their environment variables) for as long as it lives.
class ScopedFakeSettings {
public:
    ScopedFakeSettings() = default;
    explicit ScopedFakeSettings(const FakeSettings& settings) { add(settings); }
    void add(const FakeSettings& settings)
    {
        for (const auto& [name, value] : settings) held_.push_back(std::make_unique<ScopedSetting>(name, value));
    }

private:
    std::vector<std::unique_ptr<ScopedSetting>> held_;
};

} // namespace morvelt::testing
