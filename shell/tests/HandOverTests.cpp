/*
 * Checks how the application answers URLs passed to handleOpenURL: files the platform put into the
 * hand-over folder, sign-in returns for the Dropbox and Yandex clients, and other stores'
 * sign-ins. HandOverFixture launches a pad app with an in-memory keychain, clears the maker's
 * recorded calls and counts the two sign-in notifications, so each test starts at the home list
 * with nothing recorded. Document tests create files with document(), read the inbox with
 * inboxNames() and inject errors through FileManager fault plans. Sign-in tests vary the client's
 * answers, the pending state, the clock and keychain failures, then check what was stored, posted
 * and shown in the quick message.
 */
#include "shell/tests/ShellTestSupport.h"

#include "shell/DropboxSignIn.h"
#include "shell/Notifications.h"
#include "shell/QuickMessage.h"
#include "shell/YandexSignIn.h"

#include "core/FileObject.h"
#include "platform/foundation/HandOverFolder.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/OAuth2.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace morvelt::testing {
namespace {

// The client id that the Yandex tests put into the environment. Return URLs are built from it, so
// a scheme carrying any other id is not this client's.
constexpr const char* yandexClient = "0123456789abcdef0123456789abcdef";

// A launched iPad application with an in-memory keychain, counting the sign-in notices.
struct HandOverFixture {
    // Launching and then advancing one second lets launch work settle. Clearing the maker's calls
    // afterwards means each test sees only the calls its own open causes.
    HandOverFixture() : env(Driver::pad())
    {
        Keychain::setShared(keychain);
        Application::shared().finishLaunching();
        env.driver.advance(1);
        env.maker->calls.clear();
        // Each Dropbox link notice must come from the app delegate, and each one bumps dbLinks.
        dbToken = NotificationCenter::defaultCenter().observe(DB_LINK_NOTIFICATION, [this](const Notification& n) {
            ++dbLinks;
            EXPECT_EQ(env.appDelegate.get(), n.sender);
        });
        yandexToken = NotificationCenter::defaultCenter().observe(YANDEX_TOKEN_NOTIFICATION,
                                                                  [this](const Notification&) { ++yandexTokens; });
    }
    // Clears the shared keychain, the Dropbox client and any pending Yandex sign-in, so nothing
    // carries into the next test.
    ~HandOverFixture()
    {
        Keychain::setShared(nullptr);
        DropboxSignIn::setShared(nullptr);
        YandexSignIn::cancel();
    }
    std::string handOver() const { return env.appDelegate->handOverFolder(); }
    std::string inbox() const { return *env.appDelegate->inbox()->path(); }
    // Puts a file into the hand-over folder, as the platform does, and answers its file URL.
    std::string document(const std::string& name, const std::string& content = "data") const
    {
        // The file is written while the Use object returned by enter is held, and entering must
        // succeed.
        auto use = HandOverFolder::Use::enter(handOver());
        EXPECT_TRUE(use.ok());
        const std::string path = Path::stringByAppendingPathComponent(handOver(), name);
        EXPECT_TRUE(FileManager::createNewFile(path, content).ok());
        return URL::fileURL(path).absoluteString();
    }
    std::string inboxNames() const
    {
        // Names are sorted and comma-joined so comparisons ignore directory order. An empty inbox
        // gives the empty string, and "?" marks an inbox that could not be listed.
        auto names = FileManager::contentsOfDirectory(inbox());
        if (!names) return "?";
        std::sort(names->begin(), names->end());
        std::string out;
        for (auto& n : *names) out += (out.empty() ? "" : ", ") + n;
        return out;
    }
    // 1 means the home list alone; 2 means one screen pushed on it.
    size_t masterDepth() const { return env.appDelegate->masterNC()->viewControllers().size(); }
    bool open(const std::string& url) { return Application::shared().handleOpenURL(url); }

    ShellEnvironment env;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    int dbLinks = 0;
    int yandexTokens = 0;
    NotificationToken dbToken, yandexToken;
};

TEST(DocumentHandOver, MovesIntoTheInboxUnderAFreeNameAndShowsTheInbox)
{
    HandOverFixture f;
    // The existing "report.pdf" makes the moved file take "report 1.pdf". The old file keeps "old"
    // and the new copy holds "new", while other hand-over entries stay until they are opened
    // themselves.
    ASSERT_TRUE(FileManager::createNewFile(f.inbox() + "/report.pdf", "old").ok());
    const std::string url = f.document("report.pdf", "new");
    f.document("earlier.txt"); // an earlier document whose move failed

    EXPECT_TRUE(f.open(url));
    EXPECT_EQ("report 1.pdf, report.pdf", f.inboxNames());
    EXPECT_EQ("new", *FileManager::readFile(f.inbox() + "/report 1.pdf"));
    EXPECT_EQ("old", *FileManager::readFile(f.inbox() + "/report.pdf"));
    EXPECT_TRUE(FileManager::fileExists(f.handOver() + "/earlier.txt")) << "other entries stay";
    // The inbox browser is pushed on the master's home list, as a master screen, on the inbox record.
    EXPECT_EQ(std::vector<std::string>{"browser 0"}, f.env.maker->calls);
    // roots holds the record each browser was made on, and the first one must be the inbox.
    EXPECT_EQ(f.env.appDelegate->inbox(), f.env.maker->roots.at(0));
    ASSERT_EQ(2u, f.masterDepth());
    EXPECT_TRUE(std::static_pointer_cast<BasicVC>(f.env.appDelegate->masterNC()->topViewController())->isMaster());

    // The last entry's move removes the emptied hand-over folder.
    EXPECT_TRUE(f.open(URL::fileURL(f.handOver() + "/earlier.txt").absoluteString()));
    EXPECT_FALSE(FileManager::fileExists(f.handOver()));
    EXPECT_EQ("earlier.txt, report 1.pdf, report.pdf", f.inboxNames());
    EXPECT_EQ(2u, f.masterDepth()) << "popped to the home list first";
}

// A folder "Inbox" the user made in Documents is theirs: a hand-over through it leaves it, emptied.
TEST(DocumentHandOver, AHandOverFolderTheUserMadeStays)
{
    HandOverFixture f;
    // Creating the folder before document() runs makes it exist before any hand-over, which is the
    // case of a folder belonging to the user.
    ASSERT_TRUE(FileManager::createFolder(f.handOver()).ok());
    EXPECT_TRUE(f.open(f.document("report.pdf")));
    EXPECT_EQ("report.pdf", f.inboxNames());
    EXPECT_TRUE(FileManager::isFolder(f.handOver())) << "the user's own folder went";
}

TEST(DocumentHandOver, RefusesWhatIsNotADirectEntryOfTheHandOverFolder)
{
    HandOverFixture f;
    f.document("report.pdf");
    const std::string docs = *f.env.appDelegate->documents()->path();
    ASSERT_TRUE(FileManager::createNewFile(docs + "/outside.pdf", "x").ok());
    ASSERT_TRUE(FileManager::createFolder(f.handOver() + "/sub").ok());
    ASSERT_TRUE(FileManager::createNewFile(f.handOver() + "/sub/deep.pdf", "x").ok());
    // Each URL is refused: a file outside the folder, a path escaping it through "..", a file one
    // level down, a non-file scheme, a missing file, and text that is not a URL. None of them
    // moves a file or navigates.
    for (const std::string& url :
         {URL::fileURL(docs + "/outside.pdf").absoluteString(), "file://" + f.handOver() + "/../outside.pdf",
          URL::fileURL(f.handOver() + "/sub/deep.pdf").absoluteString(),
          "https://example.invalid" + f.handOver() + "/report.pdf",
          URL::fileURL(f.handOver() + "/missing.pdf").absoluteString(), std::string("not a url")}) {
        EXPECT_FALSE(f.open(url)) << url;
    }
    EXPECT_EQ("", f.inboxNames());
    EXPECT_TRUE(FileManager::fileExists(docs + "/outside.pdf"));
    EXPECT_TRUE(FileManager::fileExists(f.handOver() + "/report.pdf"));
    EXPECT_EQ(1u, f.masterDepth()) << "no navigation";
    EXPECT_EQ(std::vector<std::string>{"sign-in"}, f.env.maker->calls) << "another scheme is asked as a sign-in";
}

TEST(DocumentHandOver, AFailedMoveKeepsTheDocument)
{
    HandOverFixture f;
    const std::string url = f.document("report.pdf", "keep");
    // Each pair is a step number and an errno. Here the first step fails with EIO, so the file
    // stays in the hand-over folder, yet open still answers true.
    FileManager::setFaultPlanForTesting({{1, EIO}});
    EXPECT_TRUE(f.open(url));
    // Reset right after open so the reads below run without injected faults.
    FileManager::setFaultPlanForTesting({});
    EXPECT_EQ("keep", *FileManager::readFile(f.handOver() + "/report.pdf"));
    EXPECT_EQ("", f.inboxNames());
    EXPECT_EQ(2u, f.masterDepth()) << "the inbox is shown all the same";
}

TEST(DocumentHandOver, ANameTakenDuringTheMoveGoesOnToTheNextNumber)
{
    HandOverFixture f;
    const std::string url = f.document("report.pdf", "new");
    // The first rename finds its target taken, as when another writer claimed it after the test.
    FileManager::setFaultPlanForTesting({{1, EEXIST}});
    // After EEXIST on the first rename, the move tries the next number. The file therefore ends up
    // as "report 1.pdf" even though the inbox held no "report.pdf".
    EXPECT_TRUE(f.open(url));
    FileManager::setFaultPlanForTesting({});
    EXPECT_EQ("report 1.pdf", f.inboxNames());
    EXPECT_EQ("new", *FileManager::readFile(f.inbox() + "/report 1.pdf"));
}

TEST(DocumentHandOver, WaitsForARunningBatchToEnd)
{
    HandOverFixture f;
    auto& app = *f.env.appDelegate;
    app.masterNC()->pushViewController(std::make_shared<StandInScreen>("busy", NavBarStyles::BackButton, true), false);
    // While the progress HUD shows, the hand-over waits: open answers true, but nothing moves and
    // no browser is made until the HUD hides and the clock advances.
    app.showProgressHUDWithText("Moving");
    const std::string url = f.document("report.pdf");
    EXPECT_TRUE(f.open(url));
    f.env.driver.advance(1);
    EXPECT_EQ("", f.inboxNames()) << "nothing happens while the batch runs";
    EXPECT_EQ(2u, f.masterDepth());

    app.hideProgressHUD(); // the batch ends
    f.env.driver.advance(1);
    EXPECT_FALSE(app.progressHUD()->isShowing());
    EXPECT_EQ("report.pdf", f.inboxNames());
    EXPECT_EQ(2u, f.masterDepth());
    // Exactly one browser is made after the wait. The depth of 2 means the busy screen gave way to
    // the inbox rather than the inbox being stacked on it.
    EXPECT_EQ(std::vector<std::string>{"browser 0"}, f.env.maker->calls);
}

class FakeDropbox : public DropboxSignIn {
public:
    // Records every URL it receives and answers whatever takes and linked are set to.
    bool handleOpenURL(const URL& url) override
    {
        urls.push_back(url.absoluteString());
        return takes;
    }
    bool isLinked() const override { return linked; }
    bool takes = true;
    bool linked = false;
    std::vector<std::string> urls;
};

// A link notice is posted only when the client takes the URL and reports itself linked. A refused
// URL makes open answer false. All three cases reach the client, hence three recorded URLs.
TEST(SignInReturn, DropboxGoesOnlyToTheClient)
{
    HandOverFixture f;
    const std::string url = "db-appkey://1/connect?oauth_token=x";
    EXPECT_FALSE(f.open(url)) << "no client yet";
    EXPECT_EQ(0, f.dbLinks);

    auto client = std::make_shared<FakeDropbox>();
    DropboxSignIn::setShared(client);
    struct Case {
        bool takes, linked;
        int posts;
        bool answer;
    };
    for (auto c : {Case{true, false, 0, true}, Case{true, true, 1, true}, Case{false, true, 0, false}}) {
        client->takes = c.takes;
        client->linked = c.linked;
        const int before = f.dbLinks;
        EXPECT_EQ(c.answer, f.open(url));
        EXPECT_EQ(before + c.posts, f.dbLinks);
    }
    EXPECT_EQ(3u, client->urls.size());
    EXPECT_EQ(1u, f.masterDepth()) << "never a document";
    EXPECT_TRUE(f.env.maker->calls.empty());
}

TEST(SignInReturn, YandexTokenIsTakenOnlyForThePendingSignIn)
{
    // The client id is set before the fixture is built and lasts until the scope ends.
    ScopedEnv clientID("MORVELT_SETTING_YANDEX_CLIENT_ID", yandexClient);
    HandOverFixture f;
    const std::string scheme = std::string("yandex-") + yandexClient + "://token#";
    // A token stored under the legacy defaults key counts as the stored token until a new one
    // replaces it.
    UserDefaults::standardUserDefaults().setString("OAuth legacy", YandexSignIn::legacyDefaultsKey);

    // Without a pending sign-in nothing is taken; the legacy token still counts.
    EXPECT_FALSE(f.open(scheme + "access_token=abc&state=x"));
    EXPECT_EQ("OAuth legacy", YandexSignIn::storedToken().value_or("none"));

    // A return with the pending state ends that sign-in, with or without a token; without one the user
    // is told. Another state leaves the sign-in pending and says nothing.
    struct Case {
        std::string fragment; // "STATE" stands for the pending state
        bool taken;
        std::optional<std::string> stored;
    };
    // Each case begins a fresh sign-in. A matching state ends it whatever else the fragment holds,
    // but only a non-empty decoded token with no error, blank or line break is stored, prefixed
    // "OAuth ". For example, "abc%2Bd" becomes "OAuth abc+d".
    const std::vector<Case> cases = {
        {"access_token=abc&state=wrong", false, std::nullopt},
        {"state=STATE", true, std::nullopt},
        {"error=access_denied&state=STATE", true, std::nullopt},
        {"error=access_denied&error_description=The+user+said+no&state=STATE", true, std::nullopt},
        {"access_token=abc&error=access_denied&state=STATE", true, std::nullopt},
        {"access_token=a%20b&state=STATE", true, std::nullopt}, // a blank cannot go into a header
        {"access_token=&state=STATE", true, std::nullopt},
        {"access_token=a%0Ab&state=STATE", true, std::nullopt},
        {"token_type=bearer&access_token=abc%2Bd&state=STATE&expires_in=1", true, "OAuth abc+d"},
        {"access_token=first&state=STATE", true, "OAuth first"},
    };
    auto told = [&f] { return f.env.appDelegate->quickMessage()->label()->text(); };
    // Carries the last stored token forward, since a case that stores nothing leaves the previous
    // token in place.
    std::string expected = "OAuth legacy";
    for (const auto& c : cases) {
        const std::string state = YandexSignIn::begin();
        std::string fragment = c.fragment;
        // Puts the state that begin just answered in place of the placeholder; 5 is the length of
        // "STATE".
        if (auto at = fragment.find("STATE"); at != std::string::npos) fragment.replace(at, 5, state);
        const int before = f.yandexTokens;
        // Cleared first so told() shows only what this open said.
        f.env.appDelegate->quickMessage()->label()->setText({});
        EXPECT_EQ(c.taken, f.open(scheme + fragment)) << c.fragment;
        EXPECT_EQ(!c.taken, YandexSignIn::isPending()) << c.fragment;
        if (c.stored) expected = *c.stored;
        EXPECT_EQ(expected, YandexSignIn::storedToken().value_or("none")) << c.fragment;
        EXPECT_EQ(before + (c.stored ? 1 : 0), f.yandexTokens) << c.fragment;
        EXPECT_EQ(c.taken && !c.stored ? "Need authorization" : "", told()) << c.fragment;
        if (c.taken) {
            // Used up: the same return again is refused, stores nothing and says nothing.
            f.env.appDelegate->quickMessage()->label()->setText({});
            EXPECT_FALSE(f.open(scheme + fragment)) << c.fragment;
            EXPECT_EQ(before + (c.stored ? 1 : 0), f.yandexTokens) << c.fragment;
            EXPECT_EQ(expected, YandexSignIn::storedToken().value_or("none")) << c.fragment;
            EXPECT_EQ("", told()) << c.fragment;
        }
    }
    // Another client's scheme is refused and is never a document.
    YandexSignIn::begin();
    EXPECT_FALSE(f.open("yandex-ffffffffffffffffffffffffffffffff://token#access_token=zz"));
    EXPECT_EQ(expected, YandexSignIn::storedToken().value_or("none"));
    EXPECT_EQ(1u, f.masterDepth());
}

// A pending Yandex Disk sign-in lasts as long as the other stores' do: its return is taken within that
// time; later it ends the sign-in without a token, and the user is told.
TEST(SignInReturn, APendingYandexSignInExpiresLikeTheOthers)
{
    ScopedEnv clientID("MORVELT_SETTING_YANDEX_CLIENT_ID", yandexClient);
    HandOverFixture f;
    // The two cases sit one second either side of OAuth2::stateLifetime. Either return is taken
    // and ends the sign-in, but only the one inside the lifetime stores the token, and the late
    // one tells the user.
    const struct {
        double after; // seconds since the sign-in began
        bool pending;
    } cases[] = {{OAuth2::stateLifetime - 1, true}, {OAuth2::stateLifetime + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        (void)Keychain::shared()->remove(YandexSignIn::keychainItem);
        f.env.appDelegate->quickMessage()->label()->setText({});
        const std::string state = YandexSignIn::begin();
        f.env.driver.advance(c.after);
        EXPECT_EQ(c.pending, YandexSignIn::isPending());
        EXPECT_TRUE(f.open(std::string("yandex-") + yandexClient + "://token#access_token=abc&state=" + state))
            << "the return of that sign-in ends it";
        EXPECT_FALSE(YandexSignIn::isPending());
        EXPECT_EQ(c.pending ? "OAuth abc" : "none", YandexSignIn::storedToken().value_or("none"));
        EXPECT_EQ(c.pending ? "" : "Need authorization", f.env.appDelegate->quickMessage()->label()->text());
    }
}

// A keychain whose reads and writes fail.
class BrokenKeychain final : public Keychain {
protected:
    // Every read, write and removal fails with EACCES.
    Result<std::optional<std::string>> readItem(const std::string&) override { return Error{"locked", EACCES}; }
    Result<void> storeItem(const std::string&, const std::string&) override { return Error{"locked", EACCES}; }
    Result<void> removeItem(const std::string&) override { return Error{"locked", EACCES}; }
};

TEST(SignInReturn, YandexTokenThatCannotBeStoredPostsNothing)
{
    ScopedEnv clientID("MORVELT_SETTING_YANDEX_CLIENT_ID", yandexClient);
    HandOverFixture f;
    // Replaces the fixture's keychain after launch. The fixture's destructor clears the shared
    // keychain again.
    Keychain::setShared(std::make_shared<BrokenKeychain>());
    const std::string state = YandexSignIn::begin();
    // When the token cannot be written, open answers false and no token notice is posted.
    EXPECT_FALSE(f.open(std::string("yandex-") + yandexClient + "://token#access_token=abc&state=" + state));
    EXPECT_EQ(0, f.yandexTokens);
}

TEST(SignInReturn, OtherStoresSignInsGoToTheMaker)
{
    HandOverFixture f;
    // With takesSignIns set, a scheme the app does not handle itself goes to the maker. The maker
    // records one sign-in call, and nothing is pushed.
    f.env.maker->takesSignIns = true;
    EXPECT_TRUE(f.open("morvelt-box://auth?code=1"));
    EXPECT_EQ(std::vector<std::string>{"sign-in"}, f.env.maker->calls);
    EXPECT_EQ(1u, f.masterDepth());
}

} // namespace
} // namespace morvelt::testing
