/*
 * Builds service reply envelopes: a named root carrying isSuccess "1" or "0", and on failure an
 * error text and an optional errorcode, serialized after a UTF-8 XML declaration.
 */
#include "wire/envelope.hpp"

namespace wire {

ReplyEnvelope ReplyEnvelope::Success(std::string rootName) {
    XmlElement root(std::move(rootName));
    root.Add("isSuccess", "1");
    return ReplyEnvelope(std::move(root));
}

ReplyEnvelope ReplyEnvelope::Failure(std::string rootName, std::string error, std::string errorCode) {
    XmlElement root(std::move(rootName));
    root.Add("isSuccess", "0").Add("error", std::move(error));
    // An empty code adds no errorcode element at all.
    if (!errorCode.empty()) root.Add("errorcode", std::move(errorCode));
    return ReplyEnvelope(std::move(root));
}

std::string ReplyEnvelope::Serialize() const {
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    root_.SerializeTo(out);
    return out;
}

}  // namespace wire
