#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "service/call_service.hpp"
#include "tests/support/scripted_https_server.hpp"
#include "tests/support/tls_test_certificates.hpp"

namespace service_test {

using namespace std::chrono_literals;

// A scripted server whose certificate a test authority issued for 127.0.0.1, and a call
// environment that trusts that authority, keeps its pins in a scratch folder and waits briefly.
class CallFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, so authority_ exists before it issues certificate_,
    // and certificate_ exists before server_ is built from it.
    CallFixture() : certificate_(authority_.Issue({"IP:127.0.0.1"})), server_(certificate_) {
        const auto authorityFile = scratch_.Path() / "authority.pem";
        test_support::WriteTextFile(authorityFile, authority_.CertificatePem());
        environment_.SetExtraAuthorities(authorityFile);
        environment_.SetTrustFile(TrustFile());
        service::CallLimits limits;
        limits.connectTimeout = 5s;
        limits.replyTimeout = 5s;
        limits.pumpInterval = 50ms;
        environment_.SetLimits(limits);
    }

    std::filesystem::path TrustFile() const {
        return scratch_.Path() / "config" / "trusted-servers";
    }
    std::string Port() const { return std::to_string(server_.Port()); }

    pugi::xml_document Call(service::Profile profile, std::string_view path,
                            std::string_view text) {
        // A new client per call, so state from one call cannot carry into the next.
        service::Client client(profile, environment_);
        return service::CallService(client, "127.0.0.1", Port(), path, text);
    }

    test_support::ScratchDirectory scratch_;
    test_support::TestAuthority authority_;
    test_support::TestCertificate certificate_;
    test_support::ScriptedHttpsServer server_;
    service::CallEnvironment environment_;
};

inline constexpr std::string_view kSuccessReply = "<Reply><isSuccess>1</isSuccess></Reply>";

}  // namespace service_test
