#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// A certificate and its private key, generated for one test run (ECDSA P-256, valid for a day).
struct TestCertificate {
    std::string certificatePem;
    std::string keyPem;
    // SHA-256 of the DER form, upper-case hex pairs joined by ":".
    std::string fingerprint;
};

// Subject alternative names in OpenSSL's notation: "IP:127.0.0.1", "DNS:localhost".
using AltNames = std::vector<std::string>;

TestCertificate MakeSelfSigned(const AltNames& names = {"IP:127.0.0.1", "DNS:localhost"});

// A throwaway certificate authority that issues server certificates.
class TestAuthority {
public:
    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    const std::string& CertificatePem() const { return certificate_.certificatePem; }
    TestCertificate Issue(const AltNames& names) const;

private:
    TestCertificate certificate_;
};

// Writes `text` to `file`, replacing it.
void WriteTextFile(const std::filesystem::path& file, const std::string& text);

// A fresh directory under the system's temporary folder, removed with its contents on destruction.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace test_support
