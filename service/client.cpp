/*
 * Times one waiting call on the steady clock, and through WaitingMark marks a client and its
 * environment as busy for the lifetime of one call.
 */
#include "service/client.hpp"

#include <utility>

#include "service/call_error.hpp"

namespace service {

CallProgress::CallProgress(std::string host, int port, std::string path)
    : host_(std::move(host)),
      port_(port),
      path_(std::move(path)),
      started_(std::chrono::steady_clock::now()) {}

std::chrono::milliseconds CallProgress::Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started_);
}

WaitingMark::WaitingMark(Client& client) : client_(client) {
    // Checked before any state changes, and a constructor that throws runs no destructor, so a
    // refused mark leaves both counters as they were.
    if (client_.waiting_) {
        throw CallError(FailureKind::Busy,
                        "A request is still waiting for its reply; try again when it has ended.");
    }
    client_.waiting_ = true;
    ++client_.environment_.callsWaiting_;
}

WaitingMark::~WaitingMark() {
    client_.waiting_ = false;
    --client_.environment_.callsWaiting_;
}

}  // namespace service
