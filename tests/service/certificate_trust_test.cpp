// Which server certificates a call accepts: an authority's, a pinned one, nothing else.
#include "service/trust_store.hpp"
#include "tests/service/call_fixture.hpp"

namespace service_test {
namespace {

using service::CallError;
using service::FailureKind;
using service::Profile;
using test_support::ScriptedHttpsServer;
using test_support::ScriptedReply;

// Each test reaches the service through CallServer and reads the on-disk trust file through
// Store(); selfSignedServer_ stands beside the fixture's server_ and presents a certificate that
// fails verification as self-signed.
class CertificateTrust : public CallFixture {
protected:
    // A new Client with the PerCall profile is built for every call; the port is passed as decimal
    // text, and the operation is always Login with the body <Login/>, so a failure comes out as
    // the exception the tests catch by type.
    pugi::xml_document CallServer(const ScriptedHttpsServer& server,
                                  const std::string& host = "127.0.0.1") {
        service::Client client(Profile::PerCall, environment_);
        return service::CallService(client, host, std::to_string(server.Port()), "Login",
                                    "<Login/>");
    }

    // A fresh TrustStore over the fixture's trust file on each use, so a pin made here is on disk
    // before the next call, and what a call recorded is read back from the file.
    service::TrustStore Store() const { return service::TrustStore(TrustFile()); }

    // Declared before selfSignedServer_ because members are built in declaration order and the
    // server is constructed from this certificate.
    test_support::TestCertificate selfSigned_ = test_support::MakeSelfSigned();
    ScriptedHttpsServer selfSignedServer_{selfSigned_};
};

TEST_F(CertificateTrust, ACertificateFromATrustedAuthorityNeedsNoPinAndIsRemembered) {
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply));
    EXPECT_NO_THROW(CallServer(server_));
    const auto entry = Store().Look("127.0.0.1", server_.Port());
    EXPECT_EQ(entry.pinned, std::nullopt);
    EXPECT_TRUE(entry.verifiedBefore);
}

// A server that proved itself through an authority and now presents a certificate that does not
// verify is what someone in the middle would look like: the error says so, with the reason.
TEST_F(CertificateTrust, AServerThatVerifiedBeforeIsReportedAsSuch) {
    // With nothing recorded for this port, the error says the server never verified, and its
    // reason names the self-signed certificate.
    try {
        CallServer(selfSignedServer_);
        FAIL() << "the call succeeded";
    } catch (const service::UntrustedCertificateError& error) {
        EXPECT_FALSE(error.VerifiedBefore());
        EXPECT_NE(error.Reason().find("self-signed"), std::string::npos) << error.Reason();
    }
    // Recording a verification for the same host and port is what turns the second, identical
    // failure into one that says the server verified before.
    Store().RecordVerified("127.0.0.1", selfSignedServer_.Port());
    try {
        CallServer(selfSignedServer_);
        FAIL() << "the call succeeded";
    } catch (const service::UntrustedCertificateError& error) {
        EXPECT_TRUE(error.VerifiedBefore());
        EXPECT_NE(std::string(error.what()).find("verified through a trusted authority before"), std::string::npos)
            << error.what();
    }
}

TEST_F(CertificateTrust,
       AnUnknownSelfSignedCertificateIsReportedWithItsFingerprintAndNothingIsSent) {
    try {
        CallServer(selfSignedServer_);
        FAIL() << "the call succeeded";
    } catch (const service::UntrustedCertificateError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::UntrustedCertificate);
        EXPECT_EQ(error.Fingerprint(), selfSigned_.fingerprint);
        EXPECT_EQ(error.Host(), "127.0.0.1");
        EXPECT_EQ(error.Port(), selfSignedServer_.Port());
        EXPECT_NE(std::string(error.what()).find(selfSigned_.fingerprint), std::string::npos);
    }
    // One accepted connection but no recorded request: the client went as far as the TLS
    // handshake, saw the certificate and sent nothing.
    EXPECT_EQ(selfSignedServer_.ConnectionsAccepted(), 1);
    EXPECT_TRUE(selfSignedServer_.Requests().empty());
}

// The pin is written before any call, so the first call already accepts the self-signed
// certificate and the single queued reply answers it.
TEST_F(CertificateTrust, APinnedCertificateIsAcceptedForItsHostAndPort) {
    Store().Pin("127.0.0.1", selfSignedServer_.Port(), selfSigned_.fingerprint);
    selfSignedServer_.Enqueue(ScriptedReply::Xml(kSuccessReply));

    EXPECT_NO_THROW(CallServer(selfSignedServer_));
    EXPECT_EQ(selfSignedServer_.Requests().size(), 1u);
}

TEST_F(CertificateTrust, APinHoldsForNoOtherHostOrPort) {
    Store().Pin("localhost", selfSignedServer_.Port(), selfSigned_.fingerprint);
    Store().Pin("127.0.0.1", selfSignedServer_.Port() + 1, selfSigned_.fingerprint);
    EXPECT_THROW(CallServer(selfSignedServer_), service::UntrustedCertificateError);
}

TEST_F(CertificateTrust, AChangedCertificateAtAPinnedServerIsRefused) {
    // A second self-signed certificate made here gives a fingerprint other than the one the server
    // presents, so the failure kind is CertificateChanged rather than UntrustedCertificate, and
    // the message carries both fingerprints.
    const auto previous = test_support::MakeSelfSigned();
    Store().Pin("127.0.0.1", selfSignedServer_.Port(), previous.fingerprint);
    try {
        CallServer(selfSignedServer_);
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::CertificateChanged) << error.what();
        const std::string message = error.what();
        EXPECT_NE(message.find(previous.fingerprint), std::string::npos) << message;
        EXPECT_NE(message.find(selfSigned_.fingerprint), std::string::npos) << message;
    }
    // Refused before the request was sent: the server recorded nothing.
    EXPECT_TRUE(selfSignedServer_.Requests().empty());
}

// server_ passes verification with no pin (see the first test), yet a pin for another fingerprint
// at its host and port makes the call fail as a changed certificate.
TEST_F(CertificateTrust, APinDecidesEvenWhereAnAuthorityWouldVouch) {
    Store().Pin("127.0.0.1", server_.Port(), selfSigned_.fingerprint);
    try {
        CallServer(server_);
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::CertificateChanged) << error.what();
    }
}

TEST_F(CertificateTrust, AnAuthorityCertificateForAnotherNameIsNotTrusted) {
    const auto elsewhere = authority_.Issue({"DNS:elsewhere.example"});
    ScriptedHttpsServer server(elsewhere);
    try {
        CallServer(server);
        FAIL() << "the call succeeded";
    } catch (const service::UntrustedCertificateError& error) {
        EXPECT_EQ(error.Fingerprint(), elsewhere.fingerprint);
        EXPECT_NE(error.Reason().find("mismatch"), std::string::npos) << error.Reason();
    }
}

TEST_F(CertificateTrust, AnAuthorityCertificateNamesTheHostAsTyped) {
    const auto named = authority_.Issue({"DNS:localhost"});
    ScriptedHttpsServer server(named);
    server.Enqueue(ScriptedReply::Xml(kSuccessReply));
    EXPECT_NO_THROW(CallServer(server, "localhost"));
    EXPECT_THROW(CallServer(server, "127.0.0.1"), service::UntrustedCertificateError);
}

// The trust file is read before connecting: a file of one unparseable line fails the call with a
// TrustFile error, and the server never accepts a connection.
TEST_F(CertificateTrust, ADamagedTrustFileStopsTheCallBeforeConnecting) {
    std::filesystem::create_directories(TrustFile().parent_path());
    test_support::WriteTextFile(TrustFile(), "garbage\n");
    try {
        CallServer(server_);
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::TrustFile) << error.what();
    }
    EXPECT_EQ(server_.ConnectionsAccepted(), 0);
}

}  // namespace
}  // namespace service_test
