#pragma once

#include <string>
#include <string_view>

namespace service {

// Where one call goes and what its Host header says.
struct Endpoint {
    std::string host;        // the server address as given (an IPv6 address without brackets)
    int port = 0;            // the port connected to
    std::string url;         // "https://host:port/path"
    std::string hostHeader;  // "host:port", or the address alone when the port text is "80"
};

// The port rules: an empty (or blank) port text means 443; a text that is not a whole number
// after trimming blanks means 80; a whole number outside 1..65535 throws CallError.
int ResolvePort(std::string_view portText);

// Builds the endpoint of a call. The Host header carries the port text as typed (trimmed; "443"
// when empty), so a text of letters connects to port 80 yet still travels in the header.
// Throws CallError (InvalidAddress) for an empty host, a host that is not a plain name or address,
// a port out of range, or text that could not travel in a header.
Endpoint ResolveEndpoint(std::string_view host, std::string_view portText, std::string_view path);

}  // namespace service
