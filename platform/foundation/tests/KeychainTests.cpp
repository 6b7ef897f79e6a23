/*
 * Tests the keychain backends. An in-memory backend and a file-backed one must keep the same add,
 * replace, remove and read contract. The file backend must also restrict its file's mode and read
 * damaged content without ever answering "absent" for a name that may be a lost item, and it sets
 * damaged files aside before rewriting. The default keychain probes the session bus for a keyring
 * and otherwise uses a file in the container's library; probes that touch D-Bus run in forked
 * children. The fixture captures every log line and checks in TearDown that no part of the secret
 * was logged.
 */
#include "platform/foundation/Keychain.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileKeychain.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/SecretServiceKeychain.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace morvelt;
using morvelt::testing::ScopedEnv;
using morvelt::testing::TempFolder;

namespace {

// The secret holds non-ASCII text, so the backends must carry multi-byte values; its "s3cr3t" part
// is the marker TearDown searches the log for.
const std::string secret = "OAuth s3cr3t-Токен";

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Log lines go into `logged` instead of their usual sink; the sink captures this fixture,
        // so TearDown clears it.
        Log::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override
    {
        Log::setSink({});
        // Any captured line holding the marker fails the test, whichever code logged it.
        for (auto& line : logged) EXPECT_EQ(std::string::npos, line.find("s3cr3t")) << "value logged: " << line;
    }

    std::string value(Keychain& keychain, const std::string& name)
    {
        auto v = keychain.read(name);
        if (!v) return "<error>";
        return v->value_or("<none>");
    }

    // Checks the operations every backend must get right.
    void checkContract(Keychain& keychain)
    {
        // Each backend must start without this name.
        EXPECT_FALSE(keychain.contains("Morvelt: Google Drive"));
        EXPECT_EQ("<none>", value(keychain, "Morvelt: Google Drive"));
        EXPECT_TRUE(keychain.add("Morvelt: Google Drive", secret));
        EXPECT_TRUE(keychain.contains("Morvelt: Google Drive"));
        EXPECT_EQ(secret, value(keychain, "Morvelt: Google Drive"));

        // add never overwrites; replace does.
        EXPECT_FALSE(keychain.add("Morvelt: Google Drive", "other"));
        // The refused add left the first value in place.
        EXPECT_EQ(secret, value(keychain, "Morvelt: Google Drive"));
        EXPECT_TRUE(keychain.replace("Morvelt: Google Drive", "newer"));
        EXPECT_EQ("newer", value(keychain, "Morvelt: Google Drive"));
        // Replace on an absent name creates it.
        EXPECT_TRUE(keychain.replace("XFolder", "1234"));
        EXPECT_EQ("1234", value(keychain, "XFolder"));

        EXPECT_TRUE(keychain.remove("Morvelt: Google Drive"));
        EXPECT_FALSE(keychain.contains("Morvelt: Google Drive"));
        // Removing a name that is already gone still succeeds.
        EXPECT_TRUE(keychain.remove("Morvelt: Google Drive"));
        // Removing one name leaves the others.
        EXPECT_EQ("1234", value(keychain, "XFolder"));
    }

    TempFolder tmp;
    std::vector<std::string> logged;
};

TEST_F(KeychainTest, MemoryBackendKeepsTheContract)
{
    MemoryKeychain keychain;
    checkContract(keychain);
}

TEST_F(KeychainTest, FileBackendKeepsTheContractAcrossInstances)
{
    // The contract run leaves only XFolder=1234, which a second instance on the same path must
    // read back from the file.
    FileKeychain keychain(tmp / "keychain.json");
    checkContract(keychain);
    FileKeychain reopened(tmp / "keychain.json");
    EXPECT_EQ("1234", value(reopened, "XFolder"));
    EXPECT_FALSE(reopened.contains("Morvelt: Google Drive"));
    // Replace answers false for this value.
    EXPECT_FALSE(keychain.replace("bad", "\xff\xfe"));
    // The keychain file stays the folder's only entry, so none of these writes left a temporary or
    // a copy beside it.
    EXPECT_EQ("keychain.json", FileManager::contentsOfDirectory(tmp.path())->at(0));
    EXPECT_EQ(1u, FileManager::contentsOfDirectory(tmp.path())->size());
}

TEST_F(KeychainTest, DefaultWithoutASessionBusIsAPrivateFileInLibraryOutsideDocuments)
{
    // With no bus address the default cannot pick the session keyring.
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    auto container = Container::open(tmp / "home");
    ASSERT_TRUE(container);
    // Keychain::shared builds its backend from the current container, so the container is current
    // only for that call; the keychain stays usable after it is cleared.
    Container::setCurrent(*container);
    auto keychain = Keychain::shared();
    Container::setCurrent(nullptr);

    auto* file = dynamic_cast<FileKeychain*>(keychain.get());
    ASSERT_NE(nullptr, file);
    // The write makes the file exist, so its place and mode can be checked.
    ASSERT_TRUE(keychain->replace("YANDEX_TOKEN", secret));
    EXPECT_EQ((*container)->library() + "/keychain.json", file->path());
    EXPECT_FALSE(FileManager::isSameOrInside(file->path(), (*container)->documents()));
    EXPECT_TRUE(FileManager::isSameOrInside(file->path(), (*container)->library()));
    auto attributes = FileManager::attributesOfItem(file->path());
    ASSERT_TRUE(attributes);
    EXPECT_EQ(0600u, attributes->permissions);
    // Nothing is created under documents.
    EXPECT_TRUE(FileManager::contentsOfDirectory((*container)->documents())->empty());
}

TEST_F(KeychainTest, FileMadeReadableByOthersIsRestricted)
{
    std::string path = tmp / "keychain.json";
    // The file is group- and world-readable and holds one item whose value is a number.
    ASSERT_TRUE(FileManager::writeAtomically(path, R"({"XFolder": "1234", "skipped": 5})", 0644));
    FileKeychain keychain(path);
    // The text item is read and the numeric one is not reported as present. By the time these
    // reads are done, the mode is 0600.
    EXPECT_EQ("1234", value(keychain, "XFolder"));
    EXPECT_FALSE(keychain.contains("skipped"));
    EXPECT_EQ(0600u, FileManager::attributesOfItem(path)->permissions);
}

// A damaged file is never written over: its readable items stay usable, every other name is an
// error (it may be a lost item), and the first change keeps the damaged file aside before writing.
TEST_F(KeychainTest, DamagedFileIsKeptAsideAndItsLostItemsAreNeverTakenForAbsent)
{
    struct Case {
        const char* what;
        std::string content;
        std::string readable; // "name=value" of the items still read, blank-separated
    };
    // Each case damages the file in a different way, and `readable` lists what still comes out. An
    // item after a bad one can survive (Box after the bad value), a number or object value is not
    // read, and an array yields nothing.
    const std::vector<Case> cases = {
        {"a value that is not UTF-8", "{\"XFolder\": \"1234\", \"Dropbox\": \"s3cr3t\xff\", \"Box\": \"box\"}",
         "Box=box XFolder=1234"},
        {"a name that is not UTF-8", "{\"XFolder\": \"1234\", \"Drop\xc3\x28\": \"s3cr3t\", \"Box\": \"box\"}",
         "Box=box XFolder=1234"},
        {"a trailing comma", "{\"XFolder\": \"1234\", \"Box\": \"box\",}\n", "Box=box XFolder=1234"},
        {"a value that is not text", "{\"XFolder\": \"1234\", \"Dropbox\": 5, \"Box\": {\"a\": [1, \"}\"]}}",
         "XFolder=1234"},
        {"a cut-off end", "{\"Box\": \"box\", \"XFolder\": \"s3cr", "Box=box"},
        {"no object", "[\"XFolder\", \"1234\"]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder / "keychain.json";
        ASSERT_TRUE(FileManager::writeAtomically(path, c.content, 0600));
        // The log is cleared after the file is written, so only the keychain's own report of the
        // damage is counted.
        logged.clear();
        FileKeychain keychain(path);

        std::string readable;
        // The names include the damaged name itself and one never stored. Each must read either as
        // a value or as an error, never as a successful "no item".
        for (const char* name : {"Box", "Dropbox", "Drop\xc3\x28", "XFolder", "never stored"}) {
            auto value = keychain.read(name);
            // `value` is a result holding an optional, and both must be set for an item to count
            // as readable.
            if (value && *value) readable += std::string(readable.empty() ? "" : " ") + name + "=" + **value;
            else EXPECT_FALSE(value.ok()) << name << " is not taken for absent";
        }
        EXPECT_EQ(c.readable, readable);
        // Add fails even for a name absent from the file, because it may be one of the lost items.
        EXPECT_FALSE(keychain.add("never stored", "x")) << "no name is claimed";
        // Opening and reading leave the file byte for byte as written.
        EXPECT_EQ(c.content, *FileManager::readFile(path)) << "reads change nothing";
        // The damage is logged once, however many reads meet it.
        EXPECT_EQ(1u, logged.size()) << "the damage is told once";

        // The first change keeps the damaged file aside, byte for byte, and writes the readable items.
        ASSERT_TRUE(keychain.replace("Yandex", "new"));
        // The original bytes are kept at path + ".damaged", and keeping them aside is the second
        // log line.
        EXPECT_EQ(c.content, *FileManager::readFile(path + ".damaged"));
        EXPECT_EQ(2u, logged.size());
        // A new instance reads the rewritten file.
        FileKeychain reopened(path);
        EXPECT_EQ("new", value(reopened, "Yandex"));
        // XFolder survives only where it was readable before; elsewhere the reopened keychain
        // answers an error.
        if (c.readable.find("XFolder=1234") != std::string::npos) EXPECT_EQ("1234", value(reopened, "XFolder"));
        else EXPECT_EQ("<error>", value(reopened, "XFolder")) << "a lost passcode is not 'none'";
        // While ".damaged" exists, names missing from the file still read as errors.
        EXPECT_EQ("<error>", value(reopened, "never stored")) << "while the damaged file lies aside";

        // Once the damaged file is dealt with, absent names are absent again.
        ASSERT_TRUE(FileManager::removeItem(path + ".damaged"));
        // Once it is removed, the same instance answers "none", so the check is made at each read,
        // not once at opening.
        EXPECT_EQ("<none>", value(reopened, "never stored"));
    }
}

TEST_F(KeychainTest, SecondDamagedFileIsKeptBesideTheFirst)
{
    const std::string path = tmp / "keychain.json";
    // Each content has a numeric value, so each pass writes a damaged file and forces a keep-aside
    // on the change.
    for (const std::string content : {"{\"a\": 1}", "{\"b\": 2}"}) {
        ASSERT_TRUE(FileManager::writeAtomically(path, content, 0600));
        ASSERT_TRUE(FileKeychain(path).replace("c", "3"));
    }
    // The first copy takes ".damaged" and the next takes ".damaged-2", so the earlier copy is not
    // written over.
    EXPECT_EQ("{\"a\": 1}", *FileManager::readFile(path + ".damaged"));
    EXPECT_EQ("{\"b\": 2}", *FileManager::readFile(path + ".damaged-2"));
}

// Runs `body` in a child process (D-Bus clients keep process-wide state) and answers its exit code.
int inChild(const std::function<int()>& body)
{
    pid_t pid = ::fork();
    // _exit hands body's result to the parent as the child's exit code.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally answers 100, which differs from the 0 and 1 the bodies
    // here return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(KeychainTest, SessionKeyringProbeFallsBackWhenNothingAnswers)
{
    {
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        // Both an unset and an empty address must make the probe answer false within its
        // 0.5-second bound.
        EXPECT_FALSE(SecretServiceKeychain::isAvailable(0.5));
        ScopedEnv emptyBus("DBUS_SESSION_BUS_ADDRESS", "");
        EXPECT_FALSE(SecretServiceKeychain::isAvailable(0.5));
    }

    // A bus address whose socket does not exist.
    EXPECT_EQ(0, inChild([&] {
                  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tmp / "no-socket").c_str(), 1);
                  // The probe runs in a child because setenv changes the process environment and
                  // D-Bus keeps state for the whole process.
                  return SecretServiceKeychain::isAvailable(0.5) ? 1 : 0;
              }));

    // A socket that accepts connections but never speaks: the probe gives up instead of hanging.
    std::string socketPath = tmp / "silent";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-filled, so a path shorter than sun_path stays zero-terminated after the
    // copy.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // Connections queue in the backlog and nothing ever answers, so the probe must give up when
    // its bound runs out.
    ASSERT_EQ(0, ::listen(listener, 4));
    EXPECT_EQ(0, inChild([&] {
                  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str(), 1);
                  return SecretServiceKeychain::isAvailable(0.5) ? 1 : 0;
              }));
    ::close(listener);
}

TEST_F(KeychainTest, SessionBusWithoutAKeyringFallsBackToTheFile)
{
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    std::string socketPath = tmp / "bus";
    pid_t daemon = ::fork();
    if (daemon == 0) {
        // The daemon listens on a socket in the temp folder, giving the child a private bus with
        // no keyring on it.
        std::string listen = "--address=unix:path=" + socketPath;
        ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The test waits up to 500 × 10 ms, that is 5 seconds, for the daemon to create its socket.
    for (int i = 0; i < 500 && !FileManager::fileExists(socketPath); ++i) ::usleep(10000);
    ASSERT_TRUE(FileManager::fileExists(socketPath));

    auto container = Container::open(tmp / "home");
    ASSERT_TRUE(container);
    EXPECT_EQ(0, inChild([&] {
                  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str(), 1);
                  // The bus answers but offers no keyring, so makeDefault must fall back to a
                  // FileKeychain, and the child then exits with 0.
                  auto keychain = Keychain::makeDefault(**container, 5.0);
                  return dynamic_cast<FileKeychain*>(keychain.get()) ? 0 : 1;
              }));
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
}

} // namespace
