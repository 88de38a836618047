// The connector SDK on its own: the base layer's polls, the wire helpers, and the connector's
// calls over the in-memory transport.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clock/Clock.h"
#include "sdk/Nubin.h"
#include "sdk/Vesper.h"
#include "sdk/VesperMemory.h"
#include "sdk/VesperWire.h"
#include "tests/net_client/ScriptPeer.h"

namespace {

using NVesper::wire::FrameReader;

// Return values count queue entries the call itself ran, not polls. In the first pump a's poll
// logs "a" and posts A behind Q, then Q logs "Q" and pumps again; the inner call runs A and
// returns 1, the outer call counts Q alone and also returns 1, so the log reads "aQA".
TEST(NubinPolls, RunBeforeTheQueueAndLeaveWhenRemoved) {
    nubin::Reset();
    std::string log;
    int a = 0, b = 0;
    nubin::AddPoll(&a, [&] {
        log += "a";
        nubin::Post(&a, [&] { log += "A"; });
        // b was added after a, so its turn has not come yet; without the skip the log would start
        // with "ab".
        nubin::RemovePoll(&b);  // a poll later in the round is skipped at once
    });
    nubin::AddPoll(&b, [&] { log += "b"; });
    nubin::Post(&b, [&] {
        log += "Q";
        EXPECT_EQ(Nubin_UpdateUIThread(), 1);  // from inside the pump: only the queue (A)
    });
    EXPECT_EQ(Nubin_UpdateUIThread(), 1);
    EXPECT_EQ(log, "aQA");
    nubin::Reset();                            // polls stay
    nubin::AddPoll(&a, [&] { log += "a2"; });  // replaces a's poll
    Nubin_UpdateUIThread();
    EXPECT_EQ(log, "aQAa2");
    // The poll writes to a local of this test by reference, so it has to be gone before the test
    // returns.
    nubin::RemovePoll(&a);
    EXPECT_EQ(Nubin_UpdateUIThread(), 0);
    EXPECT_EQ(log, "aQAa2");
}

// Feeds bytes to a reader in pieces of at most step bytes; returns the frame sizes, -1 for a
// refusal.
std::vector<long> feed(const std::vector<unsigned char>& bytes, size_t step) {
    FrameReader reader;
    std::vector<long> out;
    size_t at = 0;
    while (at < bytes.size()) {
        // A piece is bounded three ways: by the caller's step, by what the reader will accept now,
        // and by what is left of the input. Copying more than Want() would write past the room
        // that Space() offers.
        size_t n = std::min({step, reader.Want(), bytes.size() - at});
        std::copy(bytes.begin() + (long)at, bytes.begin() + (long)(at + n), reader.Space());
        at += n;
        // One Commit reports at most one result, so Want() has to stop at a frame's end; otherwise
        // a large step could swallow two frames and one size would be missing from the list.
        FrameReader::Result r = reader.Commit(n);
        if (r == FrameReader::TooLong) {
            out.push_back(-1);
            EXPECT_EQ(reader.Want(), 0u);
            // After a refusal Want() is 0, so n would be 0 from here on, at would stop moving and
            // the loop would not end without this break.
            break;
        }
        if (r == FrameReader::Frame) out.push_back((long)reader.TakeFrame().size());
    }
    return out;
}

// The stream holds frames of 3, 0 and 51200 bytes and then a length that is refused, so the same
// list {3, 0, 51200, -1} must come out however the bytes are cut. The empty frame counts as a
// frame of its own and must not be taken for "nothing yet".
TEST(VesperWire, FramesInAnyPieces) {
    std::vector<unsigned char> bytes;
    NVesper::wire::AppendFrame(bytes, "abc", 3);
    NVesper::wire::AppendFrame(bytes, "", 0);
    std::string max(51200, 'm');
    NVesper::wire::AppendFrame(bytes, max.data(), max.size());
    // One byte over the largest frame accepted above. Just 10 bytes follow, far fewer than the
    // 51201 announced, so the refusal has to come from the length alone, before a body is
    // collected.
    NVesper::wire::PutU32(bytes, 51201);
    bytes.resize(bytes.size() + 10, 0);
    // Step 1 splits the length prefix at each byte and 3 drifts against it; 1 << 20 is longer than
    // the whole stream, so there the reader's own Want() sets the cuts.
    for (size_t step : {size_t(1), size_t(3), size_t(4096), size_t(1 << 20)}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(feed(bytes, step), (std::vector<long>{3, 0, 51200, -1}));
    }
}

TEST(VesperWire, HelloRoundTripAndRefusals) {
    NVesper::wire::Hello h;
    h.reconnect = true;
    h.appId = "1000731";
    h.deviceId = "0A0B";
    std::vector<unsigned char> good = NVesper::wire::EncodeHello(h);
    NVesper::wire::Hello back;
    ASSERT_TRUE(NVesper::wire::DecodeHello(good.data(), good.size(), &back));
    // The version was not set on h, so the 1 comes from the defaults that EncodeHello wrote out.
    EXPECT_EQ(back.version, 1u);
    EXPECT_TRUE(back.reconnect);
    EXPECT_EQ(back.appId, "1000731");
    EXPECT_EQ(back.deviceId, "0A0B");
    EXPECT_EQ(back.sessionKey, "");
    h.sessionKey = "5EC2E7";  // the session key rides at the end when there is one
    std::vector<unsigned char> keyed = NVesper::wire::EncodeHello(h);
    ASSERT_TRUE(NVesper::wire::DecodeHello(keyed.data(), keyed.size(), &back));
    EXPECT_EQ(back.sessionKey, "5EC2E7");
    // With its last byte gone the key field announces six characters but has five, and the decoder
    // must refuse it instead of returning a shortened key.
    EXPECT_FALSE(NVesper::wire::DecodeHello(keyed.data(), keyed.size() - 1, &back));

    // Each row after the empty one spoils the valid hello in a single place, so a row that decodes
    // points at the one check that let it through.
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"empty", {}},
        {"truncated", std::vector<unsigned char>(good.begin(), good.end() - 1)},
        {"trailing byte",
         [&] {
             auto b = good;
             // Bytes left over after the last field are an error, not something to skip.
             b.push_back(0);
             return b;
         }()},
        {"mode 2",
         [&] {
             auto b = good;
             b[4] = 2;
             return b;
         }()},
        {"text over its length",
         [&] {
             auto b = good;
             // The whole hello is far shorter than 200 bytes, so this length reaches past the end
             // of the buffer and must be caught before the text is copied.
             b[6] = 200;
             return b;
         }()},
        // A hello without a key is written without the field: an empty key written out would be a
        // second spelling of the same hello.
        {"an empty session key",
         [&] {
             auto b = good;
             b.push_back(0);
             b.push_back(0);
             return b;
         }()},
    };
    // data() of an empty vector may be null, so the first row can also hand the decoder a null
    // pointer with length 0.
    for (const Row& r : rows) EXPECT_FALSE(NVesper::wire::DecodeHello(r.bytes.data(), r.bytes.size(), &back)) << r.name;
}

// Runs the connector against a scripted peer in memory. Nothing moves by itself: a test makes a
// call or sets the peer's next action, pumps with Nubin_UpdateUIThread(), then looks at log, peer
// and the return codes.
class Connector : public ::testing::Test {
protected:
    void SetUp() override {
        nubin::Reset();
        NVesper::ResetVesper();
        platform::clock::useSimulated();
        peer = std::make_shared<ScriptPeer>();
        NVesper::AttachMemoryPeer("127.0.0.1:7", peer);
    }
    void TearDown() override {
        // The SDK is reset while peer and log still exist; as fixture members they are destroyed
        // only after TearDown returns.
        NVesper::ResetVesper();
        nubin::Reset();
        platform::clock::useReal();
    }

    // Joins the callbacks into one string, so a single comparison checks their order, their number
    // and that none came unasked. A resumed login with code 0 reads "connect(0,resumed)". Route
    // changes and UDP data leave no trace here.
    struct Log : NVesper::IVesperConnectorObserver {
        std::string text;
        void OnConnectProc(int code, const NVesper::LoginInfo* info) override {
            text += "connect(" + std::to_string(code) + (info && info->resumed ? ",resumed" : "") + ")";
        }
        void OnReconnectProc(int code) override { text += "reconnect(" + std::to_string(code) + ")"; }
        void OnDisconnectProc(int code) override { text += "disconnect"; }
        void OnDataRecvedProc(int) override { text += "data"; }
        void OnConnectorErrorProc(int code) override { text += "error(" + std::to_string(code) + ")"; }
        void OnRouteChangedProc(int64_t) override {}
        void OnUdpDataRecvedProc(int) override {}
    };

    // Gives a connector that is ready for Connect or Reconnect, or null if it could not be made.
    // The result of Initialize is not checked here; a failure would show up in the test's first
    // connect call.
    NVesper::IVesperConnector* Open() {
        NVesper::IVesperConnector* c = NVesper::IVesper::GetInstance()->CreateConnector(0, 0, "tcp://127.0.0.1:7",
                                                                                        nullptr);
        if (!c) return nullptr;
        c->AddObserver(&log);
        c->Initialize(0, 0, "1", "00", nullptr);
        return c;
    }

    std::shared_ptr<ScriptPeer> peer;
    Log log;
};

// The rows pin the edges of the port range, with 1 and 65535 accepted and 0 and 65536 refused, and
// demand a tcp scheme, a non-empty host and a port made of digits to its end.
TEST_F(Connector, EndpointTexts) {
    struct Row {
        const char* text;
        bool made;
    } rows[] = {
        {"tcp://127.0.0.1:16301", true},
        {"tcp://localhost:1", true},
        {"tcp://h:65535", true},
        {"tcp://h:0", false},
        {"tcp://h:65536", false},
        {"tcp://h:", false},
        {"tcp://:80", false},
        {"tcp://h", false},
        {"tcp://", false},
        {"udp://h:80", false},
        {"h:80", false},
        {"tcp://h:8x", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NVesper::IVesper::GetInstance()->CreateConnector(0, 0, r.text, nullptr) != nullptr, r.made) << r.text;
    EXPECT_EQ(NVesper::IVesper::GetInstance()->CreateConnector(0, 0, nullptr, nullptr), nullptr);
    // The text below has a valid form by the rows above, so the null comes from this switch. It is
    // set last because it would turn the accepted rows into failures too.
    NVesper::SetRefuseConnectors(true);
    EXPECT_EQ(NVesper::IVesper::GetInstance()->CreateConnector(0, 0, "tcp://h:1", nullptr), nullptr);
}

TEST_F(Connector, CallsBeforeAndAfterConnecting) {
    NVesper::IVesperConnector* c = NVesper::IVesper::GetInstance()->CreateConnector(0, 0, "tcp://127.0.0.1:7", nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Connect(6), NVesper::kVesperNotInitialised);  // no observer, no initialisation
    c->AddObserver(&log);
    // An observer alone is not enough; Initialize must have succeeded as well, and the refused
    // call with a null first text does not count.
    EXPECT_EQ(c->Connect(6), NVesper::kVesperNotInitialised);
    EXPECT_EQ(c->Initialize(0, 0, nullptr, "00", nullptr), NVesper::kVesperBadArgument);
    ASSERT_EQ(c->Initialize(0, 0, "1", "00", nullptr), NVesper::kVesperOk);
    int result = 0, kind = 0, detail = 0;
    EXPECT_EQ(c->GetStopReason(&result, &kind, &detail), NVesper::kVesperNoStopReason);
    EXPECT_EQ(c->Write("x", 1), NVesper::kVesperNotConnected);

    // kVesperOk says just that the attempt has started. The hello, the peer's answer and the
    // callback all happen in the pump below.
    ASSERT_EQ(c->Reconnect(6), NVesper::kVesperOk);
    EXPECT_EQ(c->Write("x", 1), NVesper::kVesperNotConnected);  // not until the answer
    EXPECT_EQ(log.text, "");                                    // calls never call the observer
    Nubin_UpdateUIThread();
    EXPECT_EQ(log.text, "reconnect(0)");
    EXPECT_TRUE(peer->hellos.back().reconnect);

    std::string max(51200, 'w');
    EXPECT_EQ(c->Write(max.data(), 51200), NVesper::kVesperOk);
    EXPECT_EQ(c->Write(max.data(), 51201), NVesper::kVesperBadArgument);
    EXPECT_EQ(c->Write(nullptr, 1), NVesper::kVesperBadArgument);
    // Null is accepted when the length is 0 and sends an empty frame, which arrives as frames[1].
    // The two refused writes leave nothing behind, hence exactly two frames.
    EXPECT_EQ(c->Write(nullptr, 0), NVesper::kVesperOk);
    peer->next = [](NVesper::MemoryLink& link) { link.Send("hello", 5); };
    Nubin_UpdateUIThread();
    ASSERT_EQ(peer->frames.size(), 2u);
    EXPECT_EQ(peer->frames[0].size(), 51200u);
    EXPECT_EQ(peer->frames[1], "");

    // One whole frame per read; a short buffer leaves the frame where it is.
    char buf[8];
    // len is the buffer's size going in and the frame's size coming out. With 4 offered for
    // "hello" the call fails and sets 5, so a caller can retry with enough room.
    int len = 4;
    EXPECT_EQ(c->Read(buf, &len), NVesper::kVesperBufferTooSmall);
    EXPECT_EQ(len, 5);
    len = sizeof buf;
    ASSERT_EQ(c->Read(buf, &len), NVesper::kVesperOk);
    EXPECT_EQ(std::string(buf, (size_t)len), "hello");
    len = sizeof buf;
    EXPECT_EQ(c->Read(buf, &len), NVesper::kVesperNoData);
    EXPECT_EQ(len, 0);

    // A disconnect reports nothing, and drops what was queued for the observer.
    log.text.clear();
    c->Disconnect();
    Nubin_UpdateUIThread();
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(peer->closedByClient, 1);
    // Ending the connection from this side is not recorded as a stop.
    EXPECT_EQ(c->GetStopReason(&result, &kind, &detail), NVesper::kVesperNoStopReason);
}

TEST_F(Connector, StopReasons) {
    NVesper::IVesperConnector* c = Open();
    ASSERT_NE(c, nullptr);
    int result = 0, kind = 0, detail = 0;

    // One scripted answer serves one connect: the first attempt gets 16, and the next one is
    // accepted, as "connect(0)" in the log shows.
    peer->answers = {16};
    c->Connect(6);
    Nubin_UpdateUIThread();
    ASSERT_EQ(c->GetStopReason(&result, &kind, &detail), NVesper::kVesperOk);
    EXPECT_EQ(result, 16);
    EXPECT_EQ(kind, NVesper::kStopConnect);
    EXPECT_EQ(detail, 0);

    c->Connect(6);  // a new connect forgets the last stop
    // The old reason is gone as soon as Connect returns, before the pump has brought a new answer.
    EXPECT_EQ(c->GetStopReason(&result, &kind, &detail), NVesper::kVesperNoStopReason);
    Nubin_UpdateUIThread();
    peer->next = [](NVesper::MemoryLink& link) {
        link.Send("last", 4);
        link.Close(15);
    };
    Nubin_UpdateUIThread();
    ASSERT_EQ(c->GetStopReason(&result, &kind, &detail), NVesper::kVesperOk);
    // A link lost after login is reported as result 2 through the error callback, and the number
    // the peer closed with travels separately in detail.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(kind, NVesper::kStopLink);
    EXPECT_EQ(detail, 15);
    EXPECT_EQ(log.text, "connect(16)connect(0)dataerror(2)");
    char buf[8];
    int len = sizeof buf;
    EXPECT_EQ(c->Read(buf, &len), NVesper::kVesperOk);  // what came before the close is still read
    EXPECT_EQ(std::string(buf, (size_t)len), "last");

    // The peer closes before it answers: nobody answered.
    peer->answers = {ScriptPeer::kSilent};
    c->Connect(6);
    peer->next = [](NVesper::MemoryLink& link) { link.Close(); };
    Nubin_UpdateUIThread();  // the close comes first: the hello finds no one
    EXPECT_EQ(log.text, "connect(16)connect(0)dataerror(2)connect(3)");
}

// The server's answer reaches the observer as one of the SDK's codes: the three it knows as they
// are, anything else (the SDK's own steering codes too) as a failed connect.
TEST_F(Connector, AnswersAsCodes) {
    NVesper::IVesperConnector* c = Open();
    ASSERT_NE(c, nullptr);
    const struct {
        // 2 and 3 are codes the SDK itself gives for a lost link and for no answer, so a server
        // sending 3 must come out as 1, or it would look as if nobody had answered.
        int answer, code;
    } rows[] = {{0, 0}, {16, 16}, {103, 103}, {124, 1}, {2, 1}, {3, 1}, {1, 1}, {7, 1}, {-1, 1}, {INT_MAX, 1}};
    for (const auto& r : rows) {
        log.text.clear();
        peer->answers = {r.answer};
        // The same connector is used for all rows without a Disconnect in between, so a new
        // attempt must also work right after the accepted answer of the first row.
        ASSERT_EQ(c->Reconnect(6), NVesper::kVesperOk);
        Nubin_UpdateUIThread();
        EXPECT_EQ(log.text, "reconnect(" + std::to_string(r.code) + ")") << r.answer;
        int result = 0, kind = 0, detail = 0;
        if (r.code != 0) {
            ASSERT_EQ(c->GetStopReason(&result, &kind, &detail), NVesper::kVesperOk);
            EXPECT_EQ(result, r.code);
        }
    }
}

}  // namespace
