#pragma once

#include <string>

#include <QUuid>

#include "service/call_error.hpp"

namespace ui {

// The Idempotency-Key of a window's save: the same key while the same request is sent again (a
// repeat after a cancelled or timed-out call, which the service answers with the first outcome),
// a new one as soon as anything in it changed. The session id does not count: a new login between
// two tries leaves the same request.
class SaveKey {
public:
    std::string For(std::string request) {
        const auto from = request.find("<sessionid>");
        const auto to = request.find("</sessionid>");
        if (from != std::string::npos && to != std::string::npos && to > from) {
            request.erase(from, to + std::string("</sessionid>").size() - from);
        }
        if (request != request_ || key_.empty()) {
            request_ = std::move(request);
            key_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        }
        return key_;
    }

private:
    std::string request_;
    std::string key_;
};

// A call that ended without a reply after its request went out: the service may have done it.
inline bool OutcomeUnknown(const service::CallError& failure) {
    using service::FailureKind;
    return failure.Kind() == FailureKind::Cancelled || failure.Kind() == FailureKind::ReplyTimedOut ||
           failure.Kind() == FailureKind::ConnectionBroken;
}

}  // namespace ui
