#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "service/call_error.hpp"
#include "service/client.hpp"
#include "service/endpoint.hpp"
#include "service/trust_store.hpp"

namespace service {

// The User-Agent of each profile; peers may rely on them.
inline constexpr std::string_view kSharedUserAgent = "Mozilla/3.0";
inline constexpr std::string_view kPerCallUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// Posts `requestText`, encoded by the body rule, to https://host:port/path and returns the reply
// parsed as XML. One HTTP/1.0 POST over a new TLS connection; redirects are not followed.
// While it waits, the environment's pump runs. Throws CallError for every failure (an
// UntrustedCertificateError when the server's certificate needs the user's consent); a failed
// call changes nothing but, at most, what the pump did.
pugi::xml_document CallService(Client& client, std::string_view host, std::string_view port,
                               std::string_view path, std::string_view requestText,
                               const CallOptions& options = {});

// The same exchange for replies that are not reply documents (report data): the body as it came.
std::string CallServiceForBytes(Client& client, std::string_view host, std::string_view port,
                                std::string_view path, std::string_view requestText,
                                const CallOptions& options = {});

}  // namespace service
