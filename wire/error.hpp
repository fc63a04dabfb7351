#pragma once

#include <stdexcept>
#include <string>

namespace wire {

// The one failure type of the wire library. Its message is meant for the user: it names the
// element, field or text that was wrong.
class WireError : public std::runtime_error {
public:
    explicit WireError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace wire
