// Waiting for a reply: the pump, cancel, time-outs, unreachable servers, and the one-request-at-
// a-time guard.
#include <functional>
#include <stdexcept>
#include <vector>

#include "tests/service/call_fixture.hpp"

namespace service_test {
namespace {

using Clock = std::chrono::steady_clock;
using service::CallError;
using service::FailureKind;
using service::Profile;
using test_support::ScriptedReply;

// Runs `onPump` on every pump and records when it ran.
class RecordingPump : public service::WaitPump {
public:
    std::function<void(service::CallProgress&)> onPump;
    std::vector<Clock::time_point> pumpedAt;
    int ended = 0;

    void Pump(service::CallProgress& call) override {
        pumpedAt.push_back(Clock::now());
        if (onPump) onPump(call);
    }
    void CallEnded(const service::CallProgress&) override { ++ended; }

    // Returns the longest interval between consecutive pumps, counting the first from `from`. For
    // example, from t0 with pumps at t0+80ms and t0+190ms, the gaps are 80 and 110, so it returns
    // 110ms. With no pumps it returns 0.
    std::chrono::milliseconds LongestGap(Clock::time_point from) const {
        std::chrono::milliseconds longest{0};
        for (const auto at : pumpedAt) {
            longest =
                std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(at - from));
            from = at;
        }
        return longest;
    }
};

// Returns the kind of the CallError thrown; any other exception passes through. When nothing is
// thrown, the logic_error makes the surrounding expectation fail.
FailureKind KindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CallError& error) {
        return error.Kind();
    }
    throw std::logic_error("the call did not fail");
}

class WaitTest : public CallFixture {
protected:
    // Registered in the body, after both the base environment_ and pump_ have been built.
    WaitTest() { environment_.SetPump(&pump_); }

    // Starts from the current limits, so the pump interval and reply size limit set elsewhere stay
    // in force.
    void SetLimits(std::chrono::milliseconds connect, std::chrono::milliseconds reply) {
        auto limits = environment_.Limits();
        limits.connectTimeout = connect;
        limits.replyTimeout = reply;
        environment_.SetLimits(limits);
    }

    RecordingPump pump_;
};

// The server stays silent, so only the pump's Cancel can end this call.
TEST_F(WaitTest, ThePumpRunsOftenWhileWaitingAndItsCancelEndsTheCall) {
    server_.Enqueue(ScriptedReply::Silence());
    service::Client client(Profile::PerCall, environment_);
    bool sawWaiting = false;
    int pumps = 0;
    pump_.onPump = [&](service::CallProgress& call) {
        // Records whether, inside the pump, the environment and the client both report a call
        // under way for the path GetUsers.
        sawWaiting = environment_.CallInProgress() && client.Waiting() && call.Path() == "GetUsers";
        // A few pumps in, however slowly a loaded machine gets through the handshake.
        if (++pumps >= 3 && call.Elapsed() >= 400ms) call.Cancel();
    };
    const auto started = Clock::now();

    try {
        service::CallService(client, "127.0.0.1", Port(), "GetUsers", "<GetUsers/>");
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::Cancelled);
        EXPECT_NE(std::string(error.what()).find("cancelled"), std::string::npos) << error.what();
    }

    EXPECT_TRUE(sawWaiting);
    EXPECT_GE(pump_.pumpedAt.size(), 2u);
    // The pump is asked for every 100 ms; the bound leaves room for a loaded machine.
    EXPECT_LT(pump_.LongestGap(started), 1000ms);
    // CallEnded runs exactly once, and afterwards both in-progress flags are clear again even
    // though the call threw.
    EXPECT_EQ(pump_.ended, 1);
    EXPECT_FALSE(environment_.CallInProgress());
    EXPECT_FALSE(client.Waiting());
}

// The connect limit is far off, so the 300ms reply limit must be what ends the call. The bounds
// check that it neither fires early nor waits much longer than set.
TEST_F(WaitTest, ASilentServerTimesOut) {
    SetLimits(5s, 300ms);
    server_.Enqueue(ScriptedReply::Silence());
    const auto started = Clock::now();

    EXPECT_EQ(KindOf([&] { Call(Profile::PerCall, "GetUsers", "<GetUsers/>"); }),
              FailureKind::ReplyTimedOut);

    const auto took = Clock::now() - started;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    // The request arrived, so the failure came while waiting for the reply, not while sending.
    EXPECT_EQ(server_.Requests().size(), 1u);
}

// A backup or restore may keep the server silent for longer than any silence limit; such a call
// waits for its reply, and only the user's Cancel ends it.
TEST_F(WaitTest, ACallThatWaitsUntilAnsweredOutlastsTheSilenceLimit) {
    // Each reply is held for 1200ms, four times the 300ms silence limit. The second queued reply
    // serves the ordinary call below.
    SetLimits(5s, 300ms);
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply).After(1200ms));
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply).After(1200ms));
    service::Client client(Profile::PerCall, environment_);

    const auto started = Clock::now();
    const auto reply = service::CallService(client, "127.0.0.1", Port(), "RequestBackup",
                                            "<RequestBackup/>", {.waitUntilAnswered = true});
    EXPECT_GE(Clock::now() - started, 1200ms);
    EXPECT_STREQ(reply.document_element().child_value("isSuccess"), "1");
    EXPECT_GE(pump_.pumpedAt.size(), 5u);  // the program stayed alive meanwhile

    // The same reply without the option is cut off by the limit, as every ordinary call is.
    EXPECT_EQ(KindOf([&] { Call(Profile::PerCall, "RequestBackup", "<RequestBackup/>"); }),
              FailureKind::ReplyTimedOut);
}

// 700ms is well past the 200ms limit, so only the Cancel, not a time-out, can end this call.
TEST_F(WaitTest, ACallThatWaitsUntilAnsweredStillEndsOnCancel) {
    SetLimits(5s, 200ms);
    server_.Enqueue(ScriptedReply::Silence());
    service::Client client(Profile::PerCall, environment_);
    pump_.onPump = [&](service::CallProgress& call) {
        if (call.Elapsed() >= 700ms) call.Cancel();
    };
    const auto started = Clock::now();
    EXPECT_EQ(KindOf([&] {
                  service::CallService(client, "127.0.0.1", Port(), "RequestRestore",
                                       "<RequestRestore/>", {.waitUntilAnswered = true});
              }),
              FailureKind::Cancelled);
    EXPECT_GE(Clock::now() - started, 700ms);
    EXPECT_EQ(pump_.ended, 1);
}

// The listener never completes the TLS handshake, so the 1500ms connect limit fires and the
// message shows it as "1.5 seconds".
TEST_F(WaitTest, AServerThatNeverCompletesTheHandshakeHitsTheConnectTimeOut) {
    SetLimits(1500ms, 5s);
    test_support::MuteListener mute;
    service::Client client(Profile::PerCall, environment_);
    try {
        service::CallService(client, "127.0.0.1", std::to_string(mute.Port()), "Login", "<Login/>");
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::ConnectTimedOut) << error.what();
        EXPECT_NE(std::string(error.what()).find("within 1.5 seconds"), std::string::npos)
            << error.what();
    }
    EXPECT_GE(pump_.pumpedAt.size(), 1u);  // the pump runs while connecting too
    EXPECT_EQ(pump_.ended, 1);
}

// Nothing listens on the port, so the connect fails without waiting for a limit, and the message
// carries host and port.
TEST_F(WaitTest, AClosedPortFailsAtOnceNamingTheServer) {
    const auto port = std::to_string(test_support::ClosedLoopbackPort());
    service::Client client(Profile::PerCall, environment_);
    try {
        service::CallService(client, "127.0.0.1", port, "Login", "<Login/>");
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::ConnectFailed) << error.what();
        EXPECT_NE(std::string(error.what()).find("127.0.0.1:" + port), std::string::npos)
            << error.what();
    }
}

// The pump runs again inside nested calls. During the outer wait, once server_ has the request, it
// makes one second attempt on the busy Shared client (expected Busy) and one call on a new PerCall
// client to the other server. While that nested call waits, CallsWaiting is 2, and the pump
// cancels it once other has its request. Control then returns to cancel the outer call.
TEST_F(WaitTest, AWaitingClientRefusesASecondRequestWhileAnotherClientMayCall) {
    test_support::ScriptedHttpsServer other(certificate_);
    // The nested call waits until its own pump cancels it, so that pump surely runs.
    other.Enqueue(ScriptedReply::Silence());
    server_.Enqueue(ScriptedReply::Silence());
    service::Client shared(Profile::Shared, environment_);
    FailureKind secondOnShared{};
    int waitingDuringNestedCall = 0;
    bool nestedDone = false;
    pump_.onPump = [&](service::CallProgress& call) {
        if (environment_.CallsWaiting() > 1) {
            waitingDuringNestedCall = environment_.CallsWaiting();
            if (!other.Requests().empty()) call.Cancel();
            return;
        }
        if (server_.Requests().empty()) return;  // the outer request is still on its way
        if (!nestedDone) {
            nestedDone = true;
            secondOnShared = KindOf(
                [&] { service::CallService(shared, "127.0.0.1", Port(), "GetUsers", "<x/>"); });
            service::Client perCall(Profile::PerCall, environment_);
            EXPECT_EQ(KindOf([&] {
                          service::CallService(perCall, "127.0.0.1", std::to_string(other.Port()),
                                               "GetUsers", "<x/>");
                      }),
                      FailureKind::Cancelled);
        }
        call.Cancel();
    };

    EXPECT_EQ(KindOf([&] {
                  service::CallService(shared, "127.0.0.1", Port(), "ChangePassword", "<y/>");
              }),
              FailureKind::Cancelled);

    // Busy leaves server_ with only the outer request, so the refused call was stopped before
    // sending.
    EXPECT_EQ(secondOnShared, FailureKind::Busy);
    EXPECT_EQ(waitingDuringNestedCall, 2);
    EXPECT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests().size(), 1u);  // the refused request never left
    EXPECT_FALSE(shared.Waiting());
}

// The pump throws once the request has reached the server.
TEST_F(WaitTest, AFailingPumpEndsTheCallAndLeavesTheClientUsable) {
    server_.Enqueue(ScriptedReply::Silence());
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply));
    service::Client shared(Profile::Shared, environment_);
    pump_.onPump = [&](service::CallProgress&) {
        if (!server_.Requests().empty()) throw std::runtime_error("window closed");
    };

    // The pump's own exception comes out unchanged, not wrapped in a CallError.
    EXPECT_THROW(service::CallService(shared, "127.0.0.1", Port(), "GetUsers", "<x/>"),
                 std::runtime_error);
    EXPECT_FALSE(shared.Waiting());
    EXPECT_FALSE(environment_.CallInProgress());

    // With the pump cleared, the second queued reply shows the same Shared client can call again.
    pump_.onPump = nullptr;
    EXPECT_NO_THROW(service::CallService(shared, "127.0.0.1", Port(), "GetUsers", "<x/>"));
}

}  // namespace
}  // namespace service_test
