#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <curl/curl.h>

namespace service {

// How one handshake judged the server's certificate. libcurl's own verification is switched off;
// this check runs inside OpenSSL instead, so that the fingerprint of a refused certificate is
// known and a pinned certificate can be accepted without an authority.
struct CertificateCheck {
    enum class Verdict {
        NotChecked,   // the handshake did not get as far as the certificate
        Verified,     // signed by a trusted authority for this host name
        PinMatched,   // the certificate pinned for this host and port
        Untrusted,    // nothing pinned, and verification failed
        PinMismatch,  // pinned, and another certificate was presented
    };

    // Inputs.
    std::string host;
    std::optional<std::string> pinned;
    std::filesystem::path extraAuthorities;

    // Results.
    Verdict verdict = Verdict::NotChecked;
    std::string presented;  // SHA-256 fingerprint of the server's certificate
    std::string reason;     // why verification failed
};

// Sets up TLS 1.2 or newer on `easy` with the system's authorities (and the extra ones), host name
// verification, and `check` deciding the certificate. `check` must outlive the transfer.
void ConfigureCertificateCheck(CURL* easy, CertificateCheck& check);

}  // namespace service
