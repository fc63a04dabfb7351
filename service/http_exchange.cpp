/*
 * Performs one HTTPS POST with libcurl and returns the status, status line, body and Location, or
 * throws a CallError naming the server. PostOnce puts a fresh easy handle in a private multi
 * handle and sets headers, limits and the certificate check. Wait then drives the transfer in
 * slices, so the pump runs and a cancel or a silence can end the call. The write, header and
 * progress callbacks all fill one Collected. Wait reads its activity time, and
 * ThrowTransportFailure reads its size flag. Failures are classified by the certificate verdict
 * first and by libcurl's code second.
 */
#include "service/http_exchange.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include <curl/curl.h>

#include "service/call_error.hpp"
#include "service/certificate_check.hpp"

namespace service {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void InitialiseCurlOnce() {
    // As a function-local static, curl_global_init runs once per process; a failed start is
    // remembered and every later call throws.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        throw CallError(FailureKind::ConnectFailed, "The network library could not start.");
}

// What the callbacks collect while the transfer runs.
struct Collected {
    HttpReply reply;
    std::size_t maxBody = 0;
    bool tooLarge = false;
    bool connected = false;  // bytes have moved, so the connection and handshake are done
    curl_off_t sent = 0;
    curl_off_t received = 0;
    // Set at construction but consulted only once connected is true, so silence before the first
    // byte is left to the connect time-out.
    Clock::time_point lastActivity = Clock::now();
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* argument) {
    auto& collected = *static_cast<Collected*>(argument);
    const std::size_t bytes = size * count;
    // Returning fewer bytes than were given makes libcurl stop with CURLE_WRITE_ERROR, and
    // tooLarge tells this case apart from other write errors. With the 512 MiB default, the chunk
    // that would pass that total is dropped and ends the call.
    if (collected.reply.body.size() + bytes > collected.maxBody) {
        collected.tooLarge = true;
        return 0;
    }
    collected.reply.body.append(data, bytes);
    return bytes;
}

// Keeps the last status line: an interim 100 reply's line is followed by the final one.
std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* argument) {
    auto& collected = *static_cast<Collected*>(argument);
    std::string_view line(data, size * count);
    // Only status lines are stored. Every line is still acknowledged with its full size, because a
    // shorter return aborts the transfer.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        collected.reply.statusLine = std::string(line);
    }
    return size * count;
}

int OnProgress(void* argument, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& collected = *static_cast<Collected*>(argument);
    // The counters change only once data moves, which is after connect and handshake, and each
    // change resets the silence clock. Returning 0 lets the transfer go on.
    if (received != collected.received || sent != collected.sent) {
        collected.received = received;
        collected.sent = sent;
        collected.connected = true;
        collected.lastActivity = Clock::now();
    }
    return 0;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

HeaderList RequestHeaders(const HttpPost& post) {
    // Content-Length comes from libcurl; an empty value removes a header libcurl would add.
    const std::array<std::string, 7> lines = {
        "Content-Type: application/x-www-form-urlencoded",
        "Host: " + post.endpoint.hostHeader,
        "Accept: text/html, */*",
        "Accept-Encoding: identity",
        "User-Agent: " + std::string(post.userAgent),
        "Expect:",
        "Connection:",
    };
    HeaderList list;
    // curl_slist_append returns the head of the grown list, and ownership moves to it without a
    // free. On failure the old list stays owned and the unique_ptr frees it.
    const auto append = [&list](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) throw std::bad_alloc();
        static_cast<void>(list.release());
        list.reset(grown);
    };
    for (const auto& line : lines) append(line);
    if (!post.options.idempotencyKey.empty()) append("Idempotency-Key: " + post.options.idempotencyKey);
    return list;
}

// One easy handle in its own multi handle, so nothing (connections, TLS sessions) is shared with
// any other call.
class Transfer {
public:
    Transfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) {
        if (multi_ == nullptr || easy_ == nullptr) throw std::bad_alloc();
    }
    // Removes the easy handle from the multi handle only if Start added it, then cleans up the
    // easy handle and the multi handle last.
    ~Transfer() {
        if (added_) curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
        curl_multi_cleanup(multi_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* Easy() const { return easy_; }
    CURLM* Multi() const { return multi_; }
    void Start() {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) throw std::bad_alloc();
        added_ = true;
    }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_ = false;
};

void Configure(CURL* easy, const HttpPost& post, const CallLimits& limits, curl_slist* headers,
               Collected& collected, char* errorBuffer) {
    curl_easy_setopt(easy, CURLOPT_URL, post.endpoint.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so post.body must stay alive until the transfer ends; post
    // outlives the Transfer in PostOnce.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // "" also overrides the proxy environment variables
    // Opens a new connection each time and closes it afterwards, so nothing carries over between
    // calls, even to the same host.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connectTimeout.count()));
    if (post.options.waitUntilAnswered) {
        // No silence limit applies, so the kernel's probes are what ends a call whose server
        // went away without closing the connection.
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        // Probes start after 60 seconds idle and repeat every 30 seconds.
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 60L);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 30L);
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collected);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &collected);
}

std::string Seconds(milliseconds duration) {
    const auto count = duration.count();
    // Examples: 1000 gives "1 second", 120000 "120 seconds", 1500 "1.5 seconds", and 15250 "15.2
    // seconds", since only tenths are kept.
    if (count == 1000) return "1 second";
    if (count % 1000 == 0) return std::to_string(count / 1000) + " seconds";
    return std::to_string(count / 1000) + "." + std::to_string(count % 1000 / 100) + " seconds";
}

std::string Where(const Endpoint& endpoint) {
    return endpoint.host + ":" + std::to_string(endpoint.port);
}

// Drives the transfer until libcurl is done, pumping at least every pump interval. Throws on
// cancel and on silence; returns libcurl's verdict otherwise.
CURLcode Wait(const Transfer& transfer, const HttpPost& post, const CallEnvironment& environment,
              CallProgress& progress, const Collected& collected) {
    const auto& limits = environment.Limits();
    auto lastPump = Clock::now();
    for (;;) {
        int running = 0;
        if (curl_multi_perform(transfer.Multi(), &running) != CURLM_OK) {
            throw CallError(FailureKind::ConnectionBroken, "The network library failed.");
        }
        // running drops to 0 once the single transfer has finished, whatever its outcome.
        if (running == 0) break;
        if (progress.CancelRequested()) {
            throw CallError(FailureKind::Cancelled,
                            "The request to " + Where(post.endpoint) + " was cancelled.");
        }
        const auto now = Clock::now();
        // Applies only after bytes have moved, because before that libcurl's connect time-out
        // rules. A call that waits until answered never times out here.
        if (!post.options.waitUntilAnswered && collected.connected &&
            now - collected.lastActivity > limits.replyTimeout) {
            throw CallError(FailureKind::ReplyTimedOut, "The server " + Where(post.endpoint) +
                                                            " did not answer within " +
                                                            Seconds(limits.replyTimeout) + ".");
        }
        if (now - lastPump >= limits.pumpInterval) {
            if (auto* pump = environment.Pump()) pump->Pump(progress);
            lastPump = Clock::now();
            // Loops straight back to perform, so a cancel set by the pump is seen before any poll.
            continue;  // the pump may have cancelled, or run long
        }
        // Polls only for the rest of the pump interval: 30 ms after a pump with a 100 ms interval
        // gives a 70 ms poll. The poll lasts at least 1 ms, because a slice under 1 ms truncates
        // to 0.
        const auto slice =
            std::chrono::duration_cast<milliseconds>(limits.pumpInterval - (now - lastPump));
        curl_multi_poll(transfer.Multi(), nullptr, 0,
                        static_cast<int>(std::max<milliseconds::rep>(slice.count(), 1)), nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(transfer.Multi(), &queued)) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    // When no DONE message is found, this code falls to the broken-connection message, unless the
    // certificate verdict says otherwise.
    return CURLE_GOT_NOTHING;
}

[[noreturn]] void ThrowTransportFailure(CURLcode code, const std::string& detail,
                                        const HttpPost& post, const CallEnvironment& environment,
                                        const CertificateCheck& check, const Collected& collected) {
    const auto where = Where(post.endpoint);
    const auto because =
        " (" + (detail.empty() ? std::string(curl_easy_strerror(code)) : detail) + ").";
    using Verdict = CertificateCheck::Verdict;
    // Verdicts come first, because a refused certificate ends the handshake with a TLS code that
    // alone would not say why.
    if (check.verdict == Verdict::Untrusted) {
        throw UntrustedCertificateError(post.endpoint.host, post.endpoint.port, check.presented,
                                        check.reason, post.verifiedBefore);
    }
    if (check.verdict == Verdict::PinMismatch) {
        throw CallError(FailureKind::CertificateChanged,
                        "The certificate of " + where +
                            " has changed since it was accepted, so the connection was refused. "
                            "Accepted SHA-256 fingerprint: " +
                            check.pinned.value_or("") + "; presented: " + check.presented +
                            ". If the server's owner confirms the new certificate, remove the old "
                            "one from " +
                            environment.TrustFile().string() + ".");
    }
    switch (code) {
        case CURLE_WRITE_ERROR:
            // A write error not caused by the size limit falls through to the broken-connection
            // message.
            if (!collected.tooLarge) break;
            throw CallError(FailureKind::ReplyTooLarge,
                            "The reply from " + where + " is too large.");
        case CURLE_COULDNT_RESOLVE_HOST:
            throw CallError(
                FailureKind::ConnectFailed,
                "The server address \"" + post.endpoint.host + "\" could not be found" + because);
        case CURLE_COULDNT_CONNECT:
            throw CallError(FailureKind::ConnectFailed, "Could not connect to " + where + because);
        case CURLE_OPERATION_TIMEDOUT:
            throw CallError(FailureKind::ConnectTimedOut,
                            "Could not connect to " + where + " within " +
                                Seconds(environment.Limits().connectTimeout) + ".");
        // SetUpContext returns this code when the system or extra authorities cannot be loaded.
        case CURLE_SSL_CACERT_BADFILE:
            throw CallError(FailureKind::TlsFailed, "The authorities file " +
                                                        environment.ExtraAuthorities().string() +
                                                        " cannot be read.");
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            throw CallError(FailureKind::BadReply,
                            "The server " + where + " did not answer in HTTP" + because);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
            throw CallError(FailureKind::TlsFailed,
                            "The secure connection to " + where + " failed" + because);
        default:
            break;
    }
    throw CallError(FailureKind::ConnectionBroken,
                    "The connection to " + where + " ended before a whole reply arrived" + because);
}

}  // namespace

HttpReply PostOnce(const HttpPost& post, const CallEnvironment& environment,
                   CallProgress& progress) {
    InitialiseCurlOnce();
    Transfer transfer;
    Collected collected;
    collected.maxBody = environment.Limits().maxReplyBytes;
    // Only the inputs are filled in. The verdict, fingerprint and reason start empty and are set
    // by the verify callback during the handshake.
    CertificateCheck check{
        post.endpoint.host, post.pinnedFingerprint, environment.ExtraAuthorities(), {}, {}, {}};
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    const auto headers = RequestHeaders(post);
    Configure(transfer.Easy(), post, environment.Limits(), headers.get(), collected,
              errorBuffer.data());
    ConfigureCertificateCheck(transfer.Easy(), check);
    transfer.Start();

    const CURLcode result = Wait(transfer, post, environment, progress, collected);
    if (result != CURLE_OK) {
        ThrowTransportFailure(result, errorBuffer.data(), post, environment, check, collected);
    }
    // Read only after a successful transfer; redirect and error statuses are judged by the caller,
    // not here.
    curl_easy_getinfo(transfer.Easy(), CURLINFO_RESPONSE_CODE, &collected.reply.status);
    collected.reply.verifiedByAuthority = check.verdict == CertificateCheck::Verdict::Verified;
    char* location = nullptr;
    // Redirects are not followed, but libcurl still reports where a 3xx pointed, and CheckStatus
    // quotes that.
    if (curl_easy_getinfo(transfer.Easy(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location) {
        collected.reply.location = location;
    }
    return std::move(collected.reply);
}

}  // namespace service
