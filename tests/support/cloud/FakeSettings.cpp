/*
 * Builds the CA_BUNDLE setting from the shared test certificates and prints settings as
 * MORVELT_SETTING_ lines a shell can export.
 */
#include "tests/support/cloud/FakeSettings.h"

#include "tests/support/servers/TestCertificates.h"

#include <ostream>

namespace morvelt::testing {

FakeSettings caBundleSettings()
{
    return {{"CA_BUNDLE", TestCertificates::shared().caFile}};
}

void printSettings(std::ostream& out, const FakeSettings& settings)
{
    for (const auto& [name, value] : settings) out << "MORVELT_SETTING_" << name << "=" << value << "\n";
}

} // namespace morvelt::testing
