#pragma once

#include <memory>

namespace morvelt {

class URL;

// What the URL hand-over needs of the Dropbox client: the shared sign-in object, made by the Dropbox
// browser when the user first signs in, takes the sign-in returns. Main thread only.
class DropboxSignIn {
public:
    virtual ~DropboxSignIn() = default;

    // YES when `url` was this client's sign-in return (whether or not it linked an account).
    virtual bool handleOpenURL(const URL& url) = 0;
    // Whether the client is now linked to an account.
    virtual bool isLinked() const = 0;

    // The shared sign-in object; none until the Dropbox browser registers one.
    static std::shared_ptr<DropboxSignIn> shared();
    static void setShared(std::shared_ptr<DropboxSignIn> signIn);
};

} // namespace morvelt
