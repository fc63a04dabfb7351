#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "service/client.hpp"

class QWidget;

namespace ui {

// The two HTTPS client profiles of the service call.
enum class Client { Shared, PerCall };

// How a call waits for its reply (by default, as every ordinary operation does).
using service::CallOptions;

// Sends one request to the service and returns the reply document; throws std::exception with a
// message for the user when the call or the parsing fails. `window` is the window that waits.
class ServiceCaller {
public:
    virtual ~ServiceCaller() = default;

    // To the session's server (host and port of the session context, read now).
    virtual pugi::xml_document Call(QWidget* window, Client client, std::string_view path,
                                    const std::string& requestText, const CallOptions& options = {}) = 0;
    // To the server the login window names.
    virtual pugi::xml_document CallServer(QWidget* window, const std::string& host, const std::string& port,
                                          std::string_view path, const std::string& requestText) = 0;
    // A report request: the reply body as it came (a data packet, not an envelope).
    virtual std::string CallForBytes(QWidget* window, std::string_view path, const std::string& requestText,
                                     const CallOptions& options = {}) = 0;
};

}  // namespace ui
