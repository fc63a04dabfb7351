#pragma once

#include <filesystem>
#include <string>

#include <boost/asio/ssl/context.hpp>

namespace http {

struct Certificate {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};

// A TLS server context: TLS 1.2 and 1.3 only, the "intermediate" cipher list (forward-secret
// AEAD suites), no compression, no renegotiation, no session tickets or session cache. Warns in
// the log when the certificate expires within 30 days. Throws std::runtime_error naming the file
// that could not be used.
boost::asio::ssl::context MakeServerContext(const Certificate& certificate);

// The certificate in `dataDir` (server.crt, server.key), made on first use: a self-signed
// ECDSA P-256 certificate for localhost and the loopback addresses, valid for 825 days, for
// signing server handshakes only. `created` tells whether it was made now.
Certificate EnsureSelfSignedCertificate(const std::filesystem::path& dataDir, bool& created);

// "AB:CD:..." SHA-256 fingerprint of a PEM certificate, as clients show it.
std::string Sha256Fingerprint(const std::filesystem::path& certFile);

}  // namespace http
