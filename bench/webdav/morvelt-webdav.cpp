// A command-line harness around WebDavClient, for the benchmark and for checks from outside:
//
//   morvelt-webdav [--overwrite] [--connect-timeout S] [--stall-timeout S] [--user U] BASE-URL COMMAND ARGS
//
//   ls FOLDER           one entry path a line (folders end with "/")
//   get REMOTE LOCAL    put LOCAL REMOTE    mkdir REMOTE    rm REMOTE
//   cp FROM TO          mv FROM TO          (--overwrite replaces an existing target)
//
// Secrets come only from the environment: MORVELT_WEBDAV_PASSWORD (with --user, answered to a Basic
// challenge) or MORVELT_WEBDAV_AUTH (sent unchanged as "Authorization"). CA_BUNDLE is read from
// MORVELT_SETTING_CA_BUNDLE as in the application. Each report is printed on stdout; a failure goes to
// stderr. Exit status 0 on success, 1 on failure, 2 for bad usage.

#include "bench/support/ScratchContainer.h"
#include "cloud/webdav/WebDavClient.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace morvelt;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: morvelt-webdav [--overwrite] [--connect-timeout S] [--stall-timeout S] [--user U]\n"
                 "                      BASE-URL ls|get|put|mkdir|rm|cp|mv ARGS\n");
    return 2;
}

// Prints each report and stops the run loop at the first one.
class Printer final : public WebDavClientDelegate {
public:
    bool failed = false;

    void webDavClientDidFinishLoadingFileList(WebDavClient&, const std::vector<WebDavEntry>& entries) override
    {
        for (auto& entry : entries) std::printf("%s\n", entry.path.c_str());
        done();
    }
    void webDavClientDidFinishRemoving(WebDavClient&, const std::string& path) override { done("removed " + path); }
    void didFinishCopying(WebDavClient&) override { done("copied"); }
    void didFinishMoving(WebDavClient&) override { done("moved"); }
    void didFinishCreatingFolder(WebDavClient&) override { done("created"); }
    void didFinishUploading(WebDavClient&) override { done("uploaded"); }
    void webDavClientDidFinishDownloading(WebDavClient&, const std::string& path) override
    {
        done("downloaded " + path);
    }
    void webDavClientLoadingFileListError(WebDavClient&, const NetError& e) override { fail(e); }
    void webDavClientRemovingError(WebDavClient&, const NetError& e) override { fail(e); }
    void webDavClientCopyingError(WebDavClient&, const NetError& e) override { fail(e); }
    void webDavClientMovingError(WebDavClient&, const NetError& e) override { fail(e); }
    void webDavClientCreatingFolderError(WebDavClient&, const NetError& e) override { fail(e); }
    void webDavClientUploadingError(WebDavClient&, const NetError& e) override { fail(e); }
    void webDavClientDownloadingError(WebDavClient&, const NetError& e) override { fail(e); }
    bool authenticationError(WebDavClient&) override
    {
        std::fprintf(stderr, "morvelt-webdav: authentication failed\n");
        failed = true;
        RunLoop::main().stop();
        return true;
    }

private:
    void done(const std::string& line = {})
    {
        if (!line.empty()) std::printf("%s\n", line.c_str());
        RunLoop::main().stop();
    }
    void fail(const NetError& error)
    {
        std::fprintf(stderr, "morvelt-webdav: %s (%s %d)\n", error.description.c_str(), error.domain.c_str(),
                     error.code);
        failed = true;
        RunLoop::main().stop();
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Overwrite overwrite = Overwrite::No;
    double connectTimeout = 30, stallTimeout = 60;
    std::string user;
    size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        const std::string& option = args[i];
        if (option == "--overwrite") {
            overwrite = Overwrite::Yes;
            continue;
        }
        if (i + 1 >= args.size()) return usage();
        const std::string& value = args[++i];
        char* end = nullptr;
        if (option == "--user") user = value;
        else if (option == "--connect-timeout") connectTimeout = std::strtod(value.c_str(), &end);
        else if (option == "--stall-timeout") stallTimeout = std::strtod(value.c_str(), &end);
        else return usage();
        if (end && (*end || connectTimeout <= 0 || stallTimeout <= 0)) return usage();
    }
    if (args.size() < i + 2) return usage();
    const std::string base = args[i];
    const std::string command = args[i + 1];
    std::vector<std::string> operands(args.begin() + long(i) + 2, args.end());
    static const std::map<std::string, size_t> arity = {{"ls", 1}, {"get", 2}, {"put", 2}, {"mkdir", 1},
                                                        {"rm", 1}, {"cp", 2},  {"mv", 2}};
    auto expected = arity.find(command);
    if (expected == arity.end() || operands.size() != expected->second) return usage();

    ScratchContainer container("morvelt-webdav");
    const char* password = std::getenv("MORVELT_WEBDAV_PASSWORD");
    const char* authorization = std::getenv("MORVELT_WEBDAV_AUTH");
    std::shared_ptr<WebDavClient> client;
    if (authorization && *authorization) client = WebDavClient::create(base, std::string(authorization));
    else if (!user.empty()) client = WebDavClient::create(base, user, password ? password : "");
    else client = WebDavClient::create(base);
    client->setTimeouts(connectTimeout, stallTimeout);
    auto printer = std::make_shared<Printer>();
    client->setDelegate(printer);

    if (command == "ls") client->getFileListFrom(operands[0]);
    else if (command == "get") client->download(operands[0], operands[1]);
    else if (command == "put") client->upload(operands[0], operands[1]);
    else if (command == "mkdir") client->createFolder(operands[0]);
    else if (command == "rm") client->remove(operands[0]);
    else if (command == "cp") client->copy(operands[0], operands[1], overwrite);
    else if (command == "mv") client->move(operands[0], operands[1], overwrite);
    RunLoop::main().run();
    std::fflush(stdout);
    return printer->failed ? 1 : 0;
}
