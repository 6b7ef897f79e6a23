/*
 * Checks how many observers a file browser adds to the default notification center, depending on
 * device idiom and on whether its store offers archives, and that all of them go while another
 * screen covers it and come back once it is uncovered. Counts are taken before each environment is
 * built and subtracted, so observers added by other code do not show up.
 */
#include "browser/tests/BrowserTestSupport.h"

#include "shell/Notifications.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// The order of these names fixes the order of the digits that registrations returns.
const char* const observedNames[] = {CLIPBOARD_CHANGE_NOTIFICATION,
                                     Application::WillEnterForegroundNotification,
                                     FOLDER_DID_CHANGE_NOTIFICATION,
                                     DRAG_FILES_NOTIFICATION,
                                     COPY_NOTIFICATION,
                                     ZIP_NOTIFICATION,
                                     UNZIP_NOTIFICATION,
                                     UNRAR_NOTIFICATION};

// One digit per name above: how many observers it has beyond `baseline`.
std::string registrations(const std::vector<size_t>& baseline)
{
    std::string out;
    for (size_t i = 0; i < std::size(observedNames); ++i)
        out += std::to_string(NotificationCenter::defaultCenter().observerCount(observedNames[i]) - baseline[i]);
    return out;
}

} // namespace

TEST(FileVCLifecycle, RegistrationsPerIdiomAndArchivesWhileOnScreen)
{
    struct Case {
        DriverOptions options;
        bool archives;
        const char* expected; // clipBoardChange, foreground, folder change, drag, copy, zip, unzip, unrar
    };
    // On pad the first five names are always observed and the three archive names only when the
    // store has archives; on phone only the clipboard and foreground names are observed.
    const Case cases[] = {
        {Driver::pad(), false, "11111000"},
        {Driver::pad(), true, "11111111"},
        {Driver::phone(), false, "11000000"},
        {Driver::phone(), true, "11000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + (c.archives ? " archives" : ""));
        std::vector<size_t> baseline;
        // The baseline is taken fresh for each case, before that case's environment registers
        // anything.
        for (auto* name : observedNames) baseline.push_back(NotificationCenter::defaultCenter().observerCount(name));
        auto store = FakeStore::create("/r");
        store->archives = c.archives;
        BrowserEnvironment env(c.options, store);
        EXPECT_EQ(c.expected, registrations(baseline));

        // Covered by another screen it hears nothing; back on screen it registers once again.
        env.master->pushViewController(std::make_shared<HomeStandIn>(), false);
        env.driver.advance(1);
        EXPECT_EQ("00000000", registrations(baseline));
        env.master->popViewController(false);
        env.driver.advance(1);
        EXPECT_EQ(c.expected, registrations(baseline));
    }
}
