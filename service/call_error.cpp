/*
 * Constructors of the service's failure types. The untrusted-certificate error builds its user
 * message from the host, the port, the reason and the fingerprint, and it keeps each part for
 * callers that offer to pin the certificate.
 */
#include "service/call_error.hpp"

#include <utility>

namespace service {

CallError::CallError(FailureKind kind, const std::string& message)
    : std::runtime_error(message), kind_(kind) {}

// The message is built in the base initializer, which runs before the members below move from the
// parameters, so it still reads their full values.
UntrustedCertificateError::UntrustedCertificateError(std::string host, int port,
                                                     std::string fingerprint, std::string reason,
                                                     bool verifiedBefore)
    : CallError(FailureKind::UntrustedCertificate,
                "The certificate of " + host + ":" + std::to_string(port) + " is not trusted (" +
                    reason + ")." +
                    (verifiedBefore ? " Its certificate verified through a trusted authority before." : "") +
                    " Its SHA-256 fingerprint is " + fingerprint + "."),
      host_(std::move(host)),
      port_(port),
      fingerprint_(std::move(fingerprint)),
      reason_(std::move(reason)),
      verifiedBefore_(verifiedBefore) {}

}  // namespace service
