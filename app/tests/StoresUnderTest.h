#pragma once

#include "cloud/box/tests/FakeBox.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/cloud/FakeSettings.h"
#include "tests/support/servers/RcloneWebDavServer.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace morvelt::testing {

// A cloud store as the application's tests lay it out: its server on loopback (rclone for Yandex Disk,
// the fakes for the others) holding one file to list, the settings that point the application at it
// (held while the object lives), and a sign-in. Main thread only.
class StoreUnderTest {
public:
    virtual ~StoreUnderTest() = default;
    // Empty when the server is up; else what went wrong.
    virtual std::string fault() const { return {}; }
    // Signs in where the application keeps it, through the store's own flow where it has one that
    // needs no person (the application's keychain must be in place; the stores' shared clients are
    // made afterwards from the settings).
    virtual void signIn() = 0;
    // Sets the quota the server reports from now on; false where the server reports none.
    virtual bool setSpace(int64_t, int64_t) { return false; }
    // The folder that holds the store's file contents.
    virtual std::string contentFolder() const = 0;
};

class YandexUnderTest : public StoreUnderTest {
public:
    YandexUnderTest();
    std::string fault() const override;
    void signIn() override;
    std::string contentFolder() const override { return server_.folder(); }

private:
    RcloneWebDavServer server_;
    ScopedFakeSettings settings_;
};

class DropboxUnderTest : public StoreUnderTest {
public:
    DropboxUnderTest();
    void signIn() override;
    bool setSpace(int64_t total, int64_t used) override;
    std::string contentFolder() const override { return server_.storeFolder(); }

private:
    FakeDropbox server_;
    ScopedFakeSettings settings_;
};

class BoxUnderTest : public StoreUnderTest {
public:
    BoxUnderTest();
    void signIn() override;
    bool setSpace(int64_t total, int64_t used) override;
    std::string contentFolder() const override { return box_.storeFolder() + "/items"; }

private:
    FakeBox box_;
    ScopedFakeSettings settings_;
};

class DriveUnderTest : public StoreUnderTest {
public:
    DriveUnderTest();
    void signIn() override;
    bool setSpace(int64_t total, int64_t used) override;
    std::string contentFolder() const override { return drive_.storeFolder() + "/items"; }

private:
    FakeDrive drive_;
    ScopedFakeSettings settings_;
};

// A row of the stores' test table.
struct StoreCase {
    const char* name;
    const char* row; // on the home list
    const char* listed; // the file the server holds
    const char* snapshot; // the PNG's name
    std::function<std::unique_ptr<StoreUnderTest>()> make;
};

std::ostream& operator<<(std::ostream& out, const StoreCase& c);

// Yandex Disk over rclone (which reports no quota), then the stores whose servers report one.
extern const StoreCase yandexCase;
extern const StoreCase quotaCases[3];

} // namespace morvelt::testing
