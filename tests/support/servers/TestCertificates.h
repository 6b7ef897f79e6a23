#pragma once

#include <string>

namespace morvelt::testing {

// Keys and certificates made with `openssl` once per test process, in a temporary folder removed at
// exit: a test CA and a server certificate it signs for the address 127.0.0.1 (no host name), and a
// second, unrelated CA with its own certificate for 127.0.0.1 (a server that must not be trusted).
class TestCertificates {
public:
    // Made on first use; aborts the test process when openssl fails.
    static const TestCertificates& shared();

    std::string caFile; // trust this one (CA_BUNDLE)
    std::string serverCertificate;
    std::string serverKey;
    std::string otherCAServerCertificate; // signed by the other CA
    std::string otherCAServerKey;

private:
    TestCertificates() = default;
};

} // namespace morvelt::testing
