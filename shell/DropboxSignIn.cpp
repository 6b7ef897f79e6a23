/*
 * Keeps the process-wide sign-in object in a function-local static; it starts empty, and setShared
 * replaces it.
 */
#include "shell/DropboxSignIn.h"

namespace morvelt {

namespace {
std::shared_ptr<DropboxSignIn>& sharedSignIn()
{
    static std::shared_ptr<DropboxSignIn> signIn;
    return signIn;
}
} // namespace

std::shared_ptr<DropboxSignIn> DropboxSignIn::shared()
{
    return sharedSignIn();
}

void DropboxSignIn::setShared(std::shared_ptr<DropboxSignIn> signIn)
{
    sharedSignIn() = std::move(signIn);
}

} // namespace morvelt
