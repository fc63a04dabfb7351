#pragma once

#include <stdexcept>
#include <string>

namespace report {

// The one failure type of the report library; its message is meant for the user.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace report
