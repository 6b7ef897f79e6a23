// morvelt-fake-cloud: the fake Dropbox, Box and Google Drive of the tests in one process, and Yandex Disk
// as an authorize page beside `rclone serve webdav`, for runs of the application by hand. Prints the
// settings that point the application at them (the test CA as CA_BUNDLE, each store's hosts, sign-in
// pages and credentials) as MORVELT_SETTING_ lines a shell can export, then serves until its standard
// input closes or it gets SIGINT, SIGTERM or SIGHUP; either way it stops rclone before it ends. Each
// store signs in through its own screen: the authorize pages send the browser straight back with a code
// that the token endpoints take (Yandex Disk: with the token itself).
#include "cloud/box/tests/FakeBox.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/cloud/FakeYandex.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace morvelt::testing;

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const int saved = errno;
    (void)!::write(stopPipe[1], "x", 1);
    errno = saved;
}

// Waits until standard input ends or a stop signal arrives (the handler writes into a pipe, so the
// destructors then run on the main thread as on a normal end).
void serveUntilStopped()
{
    char buffer[4096];
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);

    const std::string appKey = argc > 1 ? argv[1] : "testkey";
    FakeDropbox dropbox(appKey);
    FakeBox box;
    FakeDrive drive;
    FakeYandex yandex;
    // Something to see on each store's first listing.
    dropbox.putFile("/Welcome.txt", "Hello from the fake Dropbox\n");
    dropbox.makeFolder("/Photos");
    box.add(box.add("0", "Documents", "folder"), "Welcome.txt", "file", "Hello from the fake Box\n");
    drive.add("root", "Welcome.txt", "text/plain", "Hello from the fake Google Drive\n");
    drive.add("root", "Shared", "application/vnd.google-apps.folder");
    yandex.putFile("/Welcome.txt", "Hello from the fake Yandex Disk\n");
    yandex.makeFolder("/Music");

    for (const auto& settings : {caBundleSettings(), dropbox.settings(), box.settings(), drive.settings()})
        printSettings(std::cout, settings);
    if (yandex.webDavRunning()) printSettings(std::cout, yandex.settings());
    else std::cout << "# Yandex Disk left out: rclone did not start: " << yandex.webDavOutput() << "\n";
    // The Dropbox store's files (benchmark scripts compare what arrived there).
    std::cout << "# store folder: " << dropbox.storeFolder() << "\n"
              << "# serving until standard input closes" << std::endl;
    serveUntilStopped();
    return 0;
}
