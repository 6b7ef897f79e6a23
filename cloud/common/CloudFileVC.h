#pragma once

#include "browser/FileVC.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLRequest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class BrowserFailureAlert;
class BrowserSignInFlow;
class BrowserSignInVC;
class Reachability;

// The browser of a cloud store. Loading dresses it (customizeInterface) and starts watching the
// connection: without one it leaves (noConnection), with one the store's own sign-in gate runs. While
// on screen it watches the connection and leaves when it goes. Open, save to photos and preview work on
// a local copy of the remote file: the store finds or fetches the copy (withLocalCopy) and hands it
// over; the base operations then run on the copy. Main thread only.
class CloudFileVC : public FileVC {
public:
    virtual void customizeInterface() = 0;
    // Says "Morvelt could not connect to" the store's web domain, stops the bars taking touches, takes
    // the progress overlay down, and pops the screen once, a second later, if it is still the top of its
    // stack.
    virtual void noConnection();
    // Says "Need authorization" and ends the operation unsuccessfully.
    void noAuthorization();
    void reachabilityChanged();

    // ViewController
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void open(const std::shared_ptr<FileObject>& file, const Rect& cellRect) override;
    void saveToCameraRoll(const std::shared_ptr<FileObject>& file) override;
    // A folder has no preview.
    void preview(const std::shared_ptr<FileObject>& file) override;

protected:
    // The setting that names the store's web domain in the no-connection message.
    virtual const char* webDomainSetting() const = 0;
    // The store's sign-in gate when the view loads with a connection: lists when signed in, else asks
    // to sign in.
    virtual void viewDidLoadConnected() = 0;
    // Stops every observation of the screen.
    void removeObservers();
    // Watches the sign-in completion notice `name` from now until the browser goes or leaves for want
    // of a connection, on screen or not, since a sign-in may end while the screen is being pushed or is
    // covered. `signedIn` runs for a completion this browser asked for (awaitSignIn), or any while it
    // is on screen.
    void watchSignIn(const char* name, std::function<void()> signedIn);
    // The browser has asked for a sign-in and lists once it completes.
    void awaitSignIn() { awaitingSignIn_ = true; }
    // The system browser could not show the sign-in page of `store`: the progress overlay goes, the user
    // is told so, and "Try Again" runs `retry`.
    void browserCouldNotStart(const std::string& store, std::function<void()> retry);

    // For the stores that sign in through the browser sign-in screen (the store is its delegate):
    // presents the screen titled `title` on the window's root screen, with the progress overlay taken
    // down, and answers it; none while the root screen presents another (then `flow` is not made).
    std::shared_ptr<BrowserSignInVC>
    presentBrowserSignIn(const std::string& title, const std::function<std::shared_ptr<BrowserSignInFlow>()>& flow);
    // Takes the ended sign-in screen down, its Cancel hidden meanwhile; answers whether it signed in.
    // Any other end says "Need authorization", since the list then stays empty.
    bool dismissBrowserSignIn(BrowserSignInVC& screen, int result);

    std::shared_ptr<Reachability> internetConnection_;
    // Held while on screen: the connection's change notice, and what a store adds after it.
    std::vector<NotificationToken> observers_;

    // For a download into a local folder at `target` (the clipboard source side): with `overWrite` none,
    // so that the download replaces what is there once complete; without, the names a clash gets when
    // the user does not overwrite, so that a file that took the name while the download ran is kept.
    static URLRequest::ClashNames pasteClashNames(const std::string& target, bool overWrite);

    // What a local copy is fetched for.
    enum class LocalCopyUse { Open, Save, Preview };

    // Finds or fetches the local copy of `file`, then calls handOver with it.
    virtual void withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use) = 0;
    // Runs the base operation of `use` on the copy at `localPath`.
    void handOver(LocalCopyUse use, const std::string& localPath);
    // A local copy for open, save, preview or mail could not be fetched: the progress overlay goes and
    // the user is told "Could not open file".
    void localCopyFailed();
    // A mail's downloads all answered: `ready` is mailed unless every download failed; any failure is
    // told as localCopyFailed does.
    void mailGathered(const FileSet& ready, size_t failed);

    // Set when the browser is leaving for want of a connection: it starts no download any more, since a
    // "Downloading" begun in its last second would outlive the screen (the answer dies with its client).
    bool leaving_ = false;

    // The base operations, handed the local copies; tests see through these what was handed over.
    virtual void openLocalCopy(const std::shared_ptr<FileObject>& copy, const Rect& cellRect)
    {
        FileVC::open(copy, cellRect);
    }
    virtual void saveLocalCopy(const std::shared_ptr<FileObject>& copy) { FileVC::saveToCameraRoll(copy); }
    virtual void previewLocalCopy(const std::shared_ptr<FileObject>& copy) { FileVC::preview(copy); }
    virtual void mailLocalCopies(const FileSet& copies) { FileVC::sendMail(copies); }

private:
    std::vector<NotificationToken> signInObservers_;
    std::shared_ptr<BrowserFailureAlert> browserFailure_; // while its alert may be answered
    bool awaitingSignIn_ = false;
    bool onScreen_ = false;
    Rect openFileCellRect_; // of the last open, for the copy that arrives later
};

} // namespace morvelt
