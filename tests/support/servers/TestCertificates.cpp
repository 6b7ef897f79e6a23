/*
 * Makes the test key material once per process by running the openssl command-line tool in a fresh
 * temporary folder: two separate CAs, each signing one server certificate for 127.0.0.1. The
 * folder path at file scope is shared by the helpers and by the exit handler that deletes the
 * folder. Any openssl failure prints the tool's output and aborts.
 */
#include "tests/support/servers/TestCertificates.h"

#include "platform/foundation/FileManager.h"
#include "tests/support/servers/ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace morvelt::testing {

namespace {

// Set once by shared() before any helper runs; every file path below is built from it.
std::string folder;

void removeFolder()
{
    if (!folder.empty()) (void)FileManager::removeItem(folder);
}

void openssl(std::vector<std::string> args)
{
    args.insert(args.begin(), "openssl");
    // A missing status, when the program did not run, is not 0 either and aborts the same way.
    auto result = runProgram(args, 60);
    if (result.status != 0) {
        std::fprintf(stderr, "TestCertificates: openssl %s failed:\n%s\n", args[1].c_str(), result.output.c_str());
        std::abort();
    }
}

// A CA key and self-signed certificate at <dir>/<name>-ca.{key,pem}.
void makeCA(const std::string& name)
{
    // A P-256 EC key without a passphrase (-nodes) and a certificate valid for two days. The
    // critical CA and key-usage extensions let it sign server certificates.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj",
             "/CN=Morvelt test CA " + name, "-keyout", folder + "/" + name + "-ca.key", "-out",
             folder + "/" + name + "-ca.pem", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
}

// A server key and a certificate for 127.0.0.1 signed by the named CA.
void makeServer(const std::string& ca, const std::string& name)
{
    std::string base = folder + "/" + name;
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=127.0.0.1",
             "-keyout", base + ".key", "-out", base + ".csr"});
    std::string extensions = base + ".ext";
    if (!FileManager::writeAtomically(extensions,
                                      "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                      "extendedKeyUsage=serverAuth\n"))
        std::abort();
    // -CAcreateserial writes a serial file next to the CA on first use.
    openssl({"x509", "-req", "-in", base + ".csr", "-CA", folder + "/" + ca + "-ca.pem", "-CAkey",
             folder + "/" + ca + "-ca.key", "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out",
             base + ".pem"});
}

} // namespace

const TestCertificates& TestCertificates::shared()
{
    // A function-local static is initialised once, even when several threads call at the same
    // time. The object is never deleted, so the returned reference stays valid up to exit.
    static TestCertificates* certificates = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvelt-certs-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        // Registered as soon as the folder exists, so a normal exit removes it with everything
        // made inside it.
        std::atexit(removeFolder);
        makeCA("test");
        makeServer("test", "server");
        // The other CA signs a certificate that a client trusting only test-ca.pem must reject.
        makeCA("other");
        makeServer("other", "other-server");
        auto* made = new TestCertificates;
        made->caFile = folder + "/test-ca.pem";
        made->serverCertificate = folder + "/server.pem";
        made->serverKey = folder + "/server.key";
        made->otherCAServerCertificate = folder + "/other-server.pem";
        made->otherCAServerKey = folder + "/other-server.key";
        return made;
    }();
    return *certificates;
}

} // namespace morvelt::testing
