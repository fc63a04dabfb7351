#pragma once

#include <stdexcept>
#include <string>

namespace service {

// Why a call failed, for callers that react to some failures (offer to trust a certificate, say
// nothing after a cancel). The message alone is what the user sees.
enum class FailureKind {
    InvalidAddress,        // empty or malformed host, port out of range
    Busy,                  // the client is still waiting for its previous reply
    ConnectFailed,         // name not found, connection refused, network unreachable
    ConnectTimedOut,       // no connection (TCP and TLS) within the connect time-out
    TlsFailed,             // handshake failed for a reason other than trust
    UntrustedCertificate,  // see UntrustedCertificateError
    CertificateChanged,    // a pinned server presented another certificate
    TrustFile,             // the trust file cannot be read or written
    Cancelled,             // the caller cancelled the waiting call
    ReplyTimedOut,         // connected, but the server went silent for the reply time-out
    ConnectionBroken,      // the connection ended before a whole reply arrived
    RedirectRefused,       // 3xx: redirects are never followed
    HttpStatus,            // 400 and above
    ReplyTooLarge,
    BadReply,  // the body is not a well-formed XML document
};

// The one failure type of the service call; its message is meant for the user.
class CallError : public std::runtime_error {
public:
    CallError(FailureKind kind, const std::string& message);
    FailureKind Kind() const noexcept { return kind_; }

private:
    FailureKind kind_;
};

// The server's certificate does not verify against the trusted authorities (self-signed, unknown
// authority, issued for another name) and no certificate is pinned for this host and port. After
// the user has compared Fingerprint() and accepted it, pin it with TrustStore::Pin and call again.
class UntrustedCertificateError : public CallError {
public:
    UntrustedCertificateError(std::string host, int port, std::string fingerprint,
                              std::string reason, bool verifiedBefore = false);

    const std::string& Host() const noexcept { return host_; }
    int Port() const noexcept { return port_; }
    // SHA-256 of the certificate's DER form, as upper-case hex pairs joined by ":".
    const std::string& Fingerprint() const noexcept { return fingerprint_; }
    // Why verification failed, in the TLS library's words.
    const std::string& Reason() const noexcept { return reason_; }
    // The server presented a certificate that verified through an authority on an earlier call:
    // a self-signed one now is what someone intercepting the connection would present.
    bool VerifiedBefore() const noexcept { return verifiedBefore_; }

private:
    std::string host_;
    int port_;
    std::string fingerprint_;
    std::string reason_;
    bool verifiedBefore_ = false;
};

}  // namespace service
