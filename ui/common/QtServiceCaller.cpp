/*
 * Implements ServiceCaller for the desktop. Every request goes through WithTrust, which repeats a
 * send after the user agrees to pin an untrusted certificate. Call also resends once with the new
 * session id after an expired-session reply and a successful new login. The constructor registers
 * the BusyPump with the one CallEnvironment, so every client built from it pumps events while
 * waiting. Shared calls reuse one client, while the other calls build a per-call client each time.
 */
#include "ui/common/QtServiceCaller.hpp"

#include "service/call_service.hpp"
#include "service/trust_store.hpp"
#include "ui/common/BusyPump.hpp"
#include "wire/envelope.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace ui {
namespace {

// The id is escaped the same way it would be in the request, so WithSession searches for the exact
// element text.
std::string SessionElement(const std::string& sessionId) {
    std::string element = "<sessionid>";
    wire::AppendEscapedText(element, sessionId);
    element += "</sessionid>";
    return element;
}

// The request again with another session id. Session ids travel in the one sessionid element.
std::string WithSession(std::string requestText, const std::string& oldId, const std::string& newId) {
    const std::string from = SessionElement(oldId);
    // Only the first occurrence is replaced; without a match the text is sent unchanged, still
    // naming the old session.
    const auto at = requestText.find(from);
    if (at != std::string::npos) requestText.replace(at, from.size(), SessionElement(newId));
    return requestText;
}

}  // namespace

bool SessionExpired(const pugi::xml_document& reply) {
    const auto root = reply.document_element();
    // Presence of errorcode is checked before its text is compared with kSessionExpired.
    return wire::ChildPresent(root, "errorcode") && wire::ReadChildText(root, "errorcode") == wire::kSessionExpired;
}

QtServiceCaller::QtServiceCaller(app::Tdata& data, Dialogs& dialogs, const QString& trustFile)
    : data_(data),
      dialogs_(dialogs),
      pump_(std::make_unique<BusyPump>(environment_)),
      shared_(service::Profile::Shared, environment_) {
    environment_.SetPump(pump_.get());
    environment_.SetTrustFile(trustFile.toStdString());
}

QtServiceCaller::~QtServiceCaller() = default;

template <class Send>
auto QtServiceCaller::WithTrust(QWidget* window, Send&& send) {
    // Loops until send returns or throws something else. Each untrusted certificate the user
    // accepts is pinned in the trust file and the send repeats; a refusal rethrows the original
    // exception.
    for (;;) {
        try {
            return send();
        } catch (const service::UntrustedCertificateError& untrusted) {
            const TrustQuestion question{
                QStringLiteral("%1:%2").arg(QString::fromStdString(untrusted.Host())).arg(untrusted.Port()),
                QString::fromStdString(untrusted.Fingerprint()), QString::fromStdString(untrusted.Reason()),
                untrusted.VerifiedBefore()};
            if (!dialogs_.TrustCertificate(window, question)) throw;
            service::TrustStore(environment_.TrustFile()).Pin(untrusted.Host(), untrusted.Port(), untrusted.Fingerprint());
        }
    }
}

pugi::xml_document QtServiceCaller::Call(QWidget* window, Client client, std::string_view path,
                                         const std::string& requestText, const CallOptions& options) {
    auto send = [&](const std::string& text) {
        return WithTrust(window, [&] {
            // The shared client is reused across calls; any other call builds a fresh per-call
            // client that is destroyed when the call returns.
            if (client == Client::Shared) {
                return service::CallService(shared_, data_.Host(), data_.Port(), path, text, options);
            }
            service::Client perCall(service::Profile::PerCall, environment_);
            return service::CallService(perCall, data_.Host(), data_.Port(), path, text, options);
        });
    };
    auto reply = send(requestText);
    // A new login is offered only when a handler is set. The request is resent once, and only when
    // the session id actually changed; otherwise the expired reply is returned.
    if (SessionExpired(reply) && offerLogin_) {
        const std::string oldSession = data_.SessionId();
        if (offerLogin_(window) && data_.SessionId() != oldSession) {
            return send(WithSession(requestText, oldSession, data_.SessionId()));
        }
    }
    return reply;
}

pugi::xml_document QtServiceCaller::CallServer(QWidget* window, const std::string& host, const std::string& port,
                                               std::string_view path, const std::string& requestText) {
    return WithTrust(window, [&] {
        service::Client perCall(service::Profile::PerCall, environment_);
        // Uses the given host and port instead of the stored ones, passes no options, and never
        // retries with a new session.
        return service::CallService(perCall, host, port, path, requestText);
    });
}

std::string QtServiceCaller::CallForBytes(QWidget* window, std::string_view path, const std::string& requestText,
                                          const CallOptions& options) {
    return WithTrust(window, [&] {
        service::Client perCall(service::Profile::PerCall, environment_);
        // Returns raw bytes instead of an XML reply; certificate questions still apply, but there
        // is no session retry.
        return service::CallServiceForBytes(perCall, data_.Host(), data_.Port(), path, requestText, options);
    });
}

}  // namespace ui
