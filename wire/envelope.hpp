#pragma once

#include <string>
#include <string_view>

#include "wire/xml_writer.hpp"

namespace wire {

// A service reply: root element, isSuccess, and either the payload or error (plus an optional
// errorcode that older readers skip).
class ReplyEnvelope {
public:
    // A successful reply; add payload values and lists to Payload().
    static ReplyEnvelope Success(std::string rootName);
    static ReplyEnvelope Failure(std::string rootName, std::string error, std::string errorCode = {});

    XmlElement& Payload() { return root_; }
    std::string Serialize() const;

private:
    explicit ReplyEnvelope(XmlElement root) : root_(std::move(root)) {}
    XmlElement root_;
};

// Error codes that clients act upon.
inline constexpr std::string_view kSessionExpired = "SESSION_EXPIRED";
// A voucher change sent with the revision it was loaded at, after someone else changed it.
inline constexpr std::string_view kVoucherChanged = "VOUCHER_CHANGED";

}  // namespace wire
