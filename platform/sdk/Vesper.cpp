/*
 * Carries length-prefixed frames between a game and its server, over a non-blocking socket or an
 * in-process peer, as a state machine that moves only when polled. Connect only prepares a
 * transport; later polls open it, send the hello, collect the four-byte answer and then move
 * frames between the transport and two queues that Read and Write touch. Outcomes are posted to
 * the Nubin queue rather than called directly, and starting a new connect drops what the old
 * connection had queued. Call records, attached peers and the refusal switch are shared under one
 * mutex, while connector state has no lock and belongs to the polling thread.
 */
#include "sdk/Vesper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "clock/Clock.h"
#include "sdk/Nubin.h"
#include "sdk/VesperMemory.h"
#include "sdk/VesperWire.h"

namespace NVesper {
namespace {

constexpr size_t kMaxQueuedFrames = 64;    // read no further until the game takes some
constexpr size_t kMaxUnsent = 256 * 1024;  // Write refuses beyond this many unsent bytes

std::mutex g_mutex;  // the records, the refusal switch and the memory peers
VesperCalls g_calls;
bool g_refuse = false;
std::map<std::string, std::shared_ptr<MemoryPeer>> g_peers;
std::atomic<int> g_lockstepMs{0};  // >0: a TCP connection waits up to this long for the server's marks

// The server's answer to the hello as the code the observer is given. The SDK's own codes that
// steer the connector (2, 3, 124) are never taken from a server: an answer the SDK does not know
// is a failed connect.
int CodeOfAnswer(int32_t answer) {
    switch (answer) {
        case wire::kAnswerAccept: return kVesperOk;
        case wire::kAnswerRefuse: return kVesperRefused;
        case wire::kAnswerOtherEndpoint: return kVesperOtherEndpoint;
        default: return kVesperConnectFailed;
    }
}

// Runs f on the call records with g_mutex held. The mutex is not recursive, so f must not call
// record, peerFor or the public controls that lock it, and no caller may already hold it.
template <class F>
void record(F&& f) {
    std::lock_guard<std::mutex> lock(g_mutex);
    f(g_calls);
}

std::shared_ptr<MemoryPeer> peerFor(const std::string& address) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_peers.find(address);
    return it == g_peers.end() ? nullptr : it->second;
}

// ---- transports ----------------------------------------------------------------------------------

class Transport {
public:
    virtual ~Transport() = default;
    // 1 open, 0 still opening, -1 failed.
    virtual int Opened() = 0;
    // Bytes taken (0: none now), -1 when broken.
    virtual long Push(const unsigned char* data, size_t size) = 0;
    // Bytes read (above 0), 0 when none now, -1 when closed or broken.
    virtual long Pull(unsigned char* data, size_t size) = 0;
    virtual void Poll() {}
    virtual int CloseDetail() const { return 0; }
    // Waits up to ms of real time until the transport can be read (or written, for a connect that
    // is opening); false when it cannot wait or nothing came. Only a socket waits.
    virtual bool Wait(int /*ms*/, bool /*forWrite*/) { return false; }
};

class TcpTransport final : public Transport {
public:
    // Never reports failure directly: state_ starts at -1, and an early return leaves it there, so
    // the connector learns of a bad host or a missing socket from Opened at its first poll. That
    // way a failed start takes the same route to the observer as a late one.
    TcpTransport(const std::string& host, uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        const char* numeric = host == "localhost" ? "127.0.0.1" : host.c_str();
        if (inet_pton(AF_INET, numeric, &a.sin_addr) != 1) return;  // failed
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        // Small frames leave at once instead of being held back to be merged with later ones.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) state_ = 1;
        else if (errno == EINPROGRESS || errno == EINTR) state_ = 0;
    }
    ~TcpTransport() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int Opened() override {
        if (state_ != 0) return state_;
        // A connecting socket turns writable both when it succeeds and when it fails, so
        // writability alone proves nothing; SO_ERROR tells the two apart. The zero timeout keeps
        // the poll from blocking, and the outcome is kept in state_ because reading SO_ERROR
        // clears it.
        pollfd p{fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, 0);
        if (r == 0 || (r < 0 && errno == EINTR)) return 0;
        int err = 0;
        socklen_t len = sizeof err;
        if (r < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) state_ = -1;
        else state_ = 1;
        return state_;
    }
    long Push(const unsigned char* data, size_t size) override {
        // MSG_NOSIGNAL turns a send to a closed connection into an error return; without it the
        // process would receive SIGPIPE, which ends it by default.
        ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n >= 0) return (long)n;
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }
    long Pull(unsigned char* data, size_t size) override {
        ssize_t n = ::recv(fd_, data, size, 0);
        if (n > 0) return (long)n;
        // A receive of zero bytes means the far end closed, which the Pull contract reports as -1,
        // since 0 there means only that nothing has come yet.
        if (n == 0) return -1;
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }
    bool Wait(int ms, bool forWrite) override {
        if (fd_ < 0) return false;
        pollfd p{fd_, short(forWrite ? POLLOUT : POLLIN), 0};
        // A negative timeout would make poll wait without limit, hence the clamp to 0. True may
        // also mean an error or a hangup, so the caller has to follow with Opened or Pull to learn
        // what happened.
        return ::poll(&p, 1, std::max(ms, 0)) > 0;
    }

private:
    int fd_ = -1;
    int state_ = -1;
};

std::atomic<int> g_linkIds{0};

// Plays both ends of a connection: the connector uses it as a Transport, and the peer receives the
// same object as a MemoryLink. The client's bytes are parsed and delivered during Push, and the
// peer's replies collect in toClient_ until Pull takes them, so no byte crosses a thread or a
// socket.
class MemoryTransport final : public Transport, private MemoryLink {
public:
    explicit MemoryTransport(std::shared_ptr<MemoryPeer> peer) : peer_(std::move(peer)), id_(++g_linkIds) {}
    ~MemoryTransport() override {
        if (open_) {
            // Cleared before the call so that anything the peer sends from OnClosed is discarded
            // by SendRaw. A connection the peer closed itself is not reported back to it, because
            // open_ is already false by then.
            open_ = false;
            peer_->OnClosed(*this);
        }
    }
    int Opened() override { return 1; }
    long Push(const unsigned char* data, size_t size) override {
        // Taking nothing leaves the bytes in the connector's own buffer, so a long hold ends with
        // Write answering kVesperBusy. The flag is looked at only on entry: when the peer sets it
        // while handling a frame, the remaining frames of the same Push are still delivered.
        if (held_ && open_) return 0;
        size_t at = 0;
        while (at < size && open_) {
            // Copies no more than the reader asks for, so one Push may hold several frames or only
            // part of one; a partial frame stays in reader_ until a later Push completes it. The
            // loop checks open_ again each round because the peer may close the link from inside
            // OnHello or OnFrame.
            size_t n = std::min(reader_.Want(), size - at);
            std::memcpy(reader_.Space(), data + at, n);
            at += n;
            wire::FrameReader::Result r = reader_.Commit(n);
            if (r == wire::FrameReader::TooLong) {
                Close(0);
                break;
            }
            if (r != wire::FrameReader::Frame) continue;
            std::vector<unsigned char> frame = reader_.TakeFrame();
            // The first frame must decode as the hello, and anything else closes the link before
            // the peer hears of it. The flag is set before the call, so OnHello comes at most once
            // per connection.
            if (!helloSeen_) {
                wire::Hello hello;
                if (!wire::DecodeHello(frame.data(), frame.size(), &hello)) {
                    Close(0);
                    break;
                }
                helloSeen_ = true;
                peer_->OnHello(*this, hello);
            } else {
                peer_->OnFrame(*this, frame.data(), frame.size());
            }
        }
        return (long)size;  // bytes sent to a closed end are lost, as on a socket
    }
    long Pull(unsigned char* data, size_t size) override {
        // Bytes sent before the close are handed out first, and -1 follows only once the queue is
        // empty. A peer can therefore answer with a refusal and close straight away, and the
        // client still reads the refusal.
        if (toClient_.empty()) return open_ ? 0 : -1;
        size_t n = std::min(size, toClient_.size());
        std::copy(toClient_.begin(), toClient_.begin() + (std::ptrdiff_t)n, data);
        toClient_.erase(toClient_.begin(), toClient_.begin() + (std::ptrdiff_t)n);
        return (long)n;
    }
    void Poll() override {
        if (open_) peer_->OnPoll(*this);
    }
    int CloseDetail() const override { return detail_; }

private:
    void Answer(int32_t code) override {
        std::vector<unsigned char> b;
        wire::PutU32(b, (uint32_t)code);
        SendRaw(b.data(), b.size());
    }
    void Send(const void* data, size_t size) override {
        std::vector<unsigned char> b;
        wire::AppendFrame(b, data, size);
        SendRaw(b.data(), b.size());
    }
    void SendRaw(const void* data, size_t size) override {
        if (!open_ || !size) return;
        const auto* p = static_cast<const unsigned char*>(data);
        toClient_.insert(toClient_.end(), p, p + size);
    }
    void Close(int detail) override {
        if (!open_) return;
        open_ = false;
        detail_ = detail;
    }
    void Hold(bool on) override { held_ = on; }
    bool IsOpen() const override { return open_; }
    int Id() const override { return id_; }

    std::shared_ptr<MemoryPeer> peer_;
    int id_;
    bool open_ = true;
    int detail_ = 0;
    bool helloSeen_ = false;
    bool held_ = false;
    wire::FrameReader reader_;
    std::deque<unsigned char> toClient_;
};

// ---- the connector -------------------------------------------------------------------------------

class Connector final : public IVesperConnector {
public:
    Connector(std::string endpoint, std::string host, uint16_t port)
        : endpoint_(std::move(endpoint)), host_(std::move(host)), port_(port) {
        address_ = host_ + ":" + std::to_string(port_);
        // The object's address is the key for both its poll and its posted callbacks, and the
        // destructor removes both because their closures hold this.
        nubin::AddPoll(this, [this] { Poll(); });
    }
    ~Connector() override {
        nubin::RemovePoll(this);
        nubin::Drop(this);
    }

    int AddObserver(IVesperConnectorObserver* observer) override {
        if (!observer) return kVesperBadArgument;
        observer_ = observer;
        return kVesperOk;
    }
    int RemoveObserver(IVesperConnectorObserver* observer) override {
        if (!observer || observer != observer_) return kVesperBadArgument;
        // Clearing the pointer also makes Open answer kVesperNotInitialised until another observer
        // is added. An open connection is left alone and goes on being polled.
        observer_ = nullptr;
        nubin::Drop(this);
        return kVesperOk;
    }
    int Initialize(int kind, int flags, const char* appId, const char* deviceIdHex, const void*) override {
        if (!appId || !deviceIdHex) return kVesperBadArgument;
        appId_ = appId;
        deviceHex_ = deviceIdHex;
        initialised_ = true;
        record([&](VesperCalls& c) {
            c.initKind = kind;
            c.initFlags = flags;
            c.appId = appId_;
            c.deviceIdHex = deviceHex_;
        });
        return kVesperOk;
    }
    int SetOption(int option, int value, const void*) override {
        record([&](VesperCalls& c) {
            c.option = option;
            c.optionValue = value;
        });
        return kVesperOk;
    }
    int Connect(int waitSeconds) override { return Open(waitSeconds, false); }
    int Reconnect(int waitSeconds) override { return Open(waitSeconds, true); }

    int Read(void* buffer, int* length) override {
        if (!length || *length < 0 || (!buffer && *length > 0)) return kVesperBadArgument;
        if (frames_.empty()) {
            *length = 0;
            return kVesperNoData;
        }
        const std::vector<unsigned char>& f = frames_.front();
        // The frame stays queued and its size is handed back, so a caller can ask first: with a
        // 5-byte frame waiting, a null buffer and length 0 give kVesperBufferTooSmall and length
        // 5, and a second call with room for 5 takes it.
        if (f.size() > (size_t)*length) {
            *length = (int)f.size();
            return kVesperBufferTooSmall;
        }
        if (!f.empty()) std::memcpy(buffer, f.data(), f.size());
        *length = (int)f.size();
        frames_.pop_front();
        return kVesperOk;
    }
    int Write(const void* data, int length) override {
        if (length < 0 || (size_t)length > wire::kMaxFrame || (!data && length > 0)) return kVesperBadArgument;
        if (phase_ != Phase::Open) return kVesperNotConnected;
        // Tested before the new frame is added, so a backlog of exactly 262144 bytes still accepts
        // one more frame and the buffer can pass the limit by that frame. Bytes before outAt_ have
        // been sent and do not count.
        if (out_.size() - outAt_ > kMaxUnsent) return kVesperBusy;
        wire::AppendFrame(out_, data, (size_t)length);
        // Counted when the frame is queued, not when it is sent: three writes between two polls
        // make the next poll wait for three marks.
        if (lockstepMs_ > 0) ++marksOwed_;
        return kVesperOk;
    }
    int Disconnect() override {
        // The stop reason is not touched here, so one recorded by an earlier break can still be
        // queried after Disconnect.
        CloseConnection();
        nubin::Drop(this);
        record([](VesperCalls& c) { c.disconnects++; });
        return kVesperOk;
    }
    int GetStopReason(int* result, int* kind, int* detail) override {
        if (!stopValid_) return kVesperNoStopReason;
        if (result) *result = stopResult_;
        if (kind) *kind = stopKind_;
        if (detail) *detail = stopDetail_;
        return kVesperOk;
    }
    const char* Endpoint() const override { return endpoint_.c_str(); }

private:
    enum class Phase { Closed, Opening, Hello, Open };

    // 128 random bits in hexadecimal, chosen anew by each connect.
    static std::string NewSessionKey() {
        std::random_device random;
        std::string key;
        for (int i = 0; i < 4; ++i) {
            // Eight hexadecimal digits and the terminating zero; four such parts make a key of 32
            // characters.
            char part[9];
            std::snprintf(part, sizeof part, "%08X", unsigned(random()));
            key += part;
        }
        return key;
    }

    int Open(int waitSeconds, bool reconnect) {
        // Both checks come before anything is closed, so a rejected call leaves the current
        // connection and its queued callbacks as they were.
        if (!initialised_ || !observer_) return kVesperNotInitialised;
        if (waitSeconds < 0) return kVesperBadArgument;
        CloseConnection();
        nubin::Drop(this);  // callbacks of the connection before are stale now
        stopValid_ = false;
        reconnect_ = reconnect;
        if (!reconnect) sessionKey_ = NewSessionKey();  // what its reconnects prove the session with
        // One deadline covers both the opening and the wait for the answer. Poll tests it only
        // after trying to make progress, so with a wait of 0 a peer that answers at once still
        // connects on the first poll.
        deadline_ = platform::clock::monotonicMicros() + (uint64_t)waitSeconds * 1000000u;
        // Callbacks are given a pointer to info_ rather than a copy, so it may be rewritten only
        // after the Drop above has removed those still queued. An endpoint text longer than 63
        // characters is cut to fit.
        std::memset(&info_, 0, sizeof info_);
        std::snprintf(info_.endpoint, sizeof info_.endpoint, "%s", endpoint_.c_str());
        info_.resumed = reconnect ? 1 : 0;
        lockstepMs_ = 0;
        if (std::shared_ptr<MemoryPeer> peer = peerFor(address_)) {
            transport_ = std::make_unique<MemoryTransport>(peer);
        } else {
            transport_ = std::make_unique<TcpTransport>(host_, port_);
            lockstepMs_ = g_lockstepMs.load();  // a memory peer answers within the pump anyway
        }
        phase_ = Phase::Opening;
        record([reconnect](VesperCalls& c) { (reconnect ? c.reconnects : c.connects)++; });
        return kVesperOk;
    }

    // Ends the transport; the whole frames read before stay readable.
    void EndTransport() {
        // Destroying an open memory transport calls the peer's OnClosed from here. The buffers are
        // emptied as well, since leftover output or half an answer would otherwise be taken as
        // part of the next connection.
        transport_.reset();
        phase_ = Phase::Closed;
        out_.clear();
        outAt_ = 0;
        answerGot_ = 0;
        marksOwed_ = 0;
        reader_.Reset();
    }

    void CloseConnection() {
        EndTransport();
        frames_.clear();
    }

    bool TimedOut() const { return platform::clock::monotonicMicros() >= deadline_; }

    // The observer is looked up when the callback runs, not when it is posted, so a callback
    // queued before AddObserver replaced the observer goes to the new one.
    void Post(std::function<void(IVesperConnectorObserver*)> call) {
        nubin::Post(this, [this, call = std::move(call)] {
            if (observer_) call(observer_);
        });
    }

    void Stop(int code, StopKind kind) {
        stopValid_ = true;
        stopResult_ = code;
        stopKind_ = kind;
        // Has to be read before EndTransport, which destroys the transport that holds the detail.
        stopDetail_ = transport_ ? transport_->CloseDetail() : 0;
        EndTransport();
    }

    // The connect or reconnect ended without a connection.
    void Fail(int code) {
        bool reconnect = reconnect_;
        Stop(code, reconnect ? kStopReconnect : kStopConnect);
        if (reconnect) Post([code](IVesperConnectorObserver* o) { o->OnReconnectProc(code); });
        else Post([code, this](IVesperConnectorObserver* o) { o->OnConnectProc(code, &info_); });
    }

    // The open connection broke.
    void Break() {
        Stop(kVesperLinkBroken, kStopLink);
        Post([](IVesperConnectorObserver* o) { o->OnConnectorErrorProc(kVesperLinkBroken); });
    }

    // Sends what the transport takes; false when it is broken.
    bool Flush() {
        // Sends until the transport takes nothing more. The sent part stays in out_ and only
        // outAt_ moves; the buffer is emptied once everything has gone, which avoids shifting
        // bytes after each partial send.
        while (outAt_ < out_.size()) {
            long n = transport_->Push(out_.data() + outAt_, out_.size() - outAt_);
            if (n < 0) return false;
            if (n == 0) break;
            outAt_ += (size_t)n;
        }
        if (outAt_ == out_.size()) {
            out_.clear();
            outAt_ = 0;
        }
        return true;
    }

    // One call can go through several phases: with a memory peer that answers at once, a single
    // poll opens, sends the hello, reads the answer and takes the first frames. Fail and Break
    // destroy the transport, so each path that calls them here returns without using it again.
    void Poll() {
        if (phase_ == Phase::Closed) return;
        transport_->Poll();
        if (phase_ == Phase::Opening) {
            int r = transport_->Opened();
            if (r == 0 && lockstepMs_ > 0 && transport_->Wait(lockstepMs_, true)) r = transport_->Opened();
            if (r < 0 || (r == 0 && TimedOut())) return Fail(kVesperNoAnswer);
            if (r == 0) return;
            // Write is refused until the phase is Open and out_ was emptied at the last close, so
            // the hello is sure to be the first frame the server sees.
            wire::Hello hello;
            hello.reconnect = reconnect_;
            hello.appId = appId_;
            hello.deviceId = deviceHex_;
            hello.sessionKey = sessionKey_;
            std::vector<unsigned char> payload = wire::EncodeHello(hello);
            wire::AppendFrame(out_, payload.data(), payload.size());
            if (lockstepMs_ > 0) marksOwed_ = 1;  // the answer, the server's first frames, a mark
            phase_ = Phase::Hello;
        }
        // The phase tells what a failed send means: before the answer it is a failed connect,
        // afterwards a broken link.
        if (!Flush()) return phase_ == Phase::Hello ? Fail(kVesperNoAnswer) : Break();
        if (phase_ == Phase::Hello) {
            bool waited = false;
            // The answer is four bare bytes without a length prefix, and asking for only the
            // missing ones leaves any frames behind it for reader_. If two bytes come now,
            // answerGot_ keeps them and the next poll asks for the other two. In lockstep the poll
            // waits at most once here, so a slow server cannot hold it again and again.
            while (answerGot_ < sizeof answer_) {
                long n = transport_->Pull(answer_ + answerGot_, sizeof answer_ - answerGot_);
                if (n < 0) return Fail(kVesperNoAnswer);
                if (n == 0) {
                    if (lockstepMs_ <= 0 || waited || !transport_->Wait(lockstepMs_, false)) break;
                    waited = true;
                    continue;
                }
                answerGot_ += (size_t)n;
            }
            if (answerGot_ < sizeof answer_) {
                if (TimedOut()) Fail(kVesperNoAnswer);
                return;
            }
            const int code = CodeOfAnswer((int32_t)wire::GetU32(answer_));
            if (code != kVesperOk) return Fail(code);
            phase_ = Phase::Open;
            // Posted before ReadFrames can post its own callback, so the report of the connection
            // is queued ahead of the first data.
            if (reconnect_) Post([](IVesperConnectorObserver* o) { o->OnReconnectProc(kVesperOk); });
            else Post([this](IVesperConnectorObserver* o) { o->OnConnectProc(kVesperOk, &info_); });
        }
        ReadFrames();
        AwaitMarks();
    }

    // Lockstep: the server ends its answer to each frame (and to the hello) with an empty frame, a
    // mark. Until every mark owed has come the poll waits, at most the lockstep time in all, so
    // what a frame brings is read in the pump that sent it, run after run.
    void AwaitMarks() {
        if (marksOwed_ <= 0 || phase_ != Phase::Open) return;
        using Clock = std::chrono::steady_clock;
        // Measured in real time, unlike the connect deadline, because a socket wait passes in real
        // time. The limit is shared by all rounds: with a wait of 100 ms, a first frame that
        // arrives after 60 ms leaves about 40 ms for the rest.
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(lockstepMs_);
        // The phase is tested again each round because ReadFrames may break the connection, after
        // which there is no transport left to flush or wait on.
        while (marksOwed_ > 0 && phase_ == Phase::Open) {
            if (!Flush()) return Break();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || !transport_->Wait(int(left), false)) return;  // late: read as it comes
            ReadFrames();
        }
    }

    // Reads whole frames until none is waiting; a close (also in the middle of a frame) or a
    // length above the limit breaks the connection after the frames read before are reported.
    void ReadFrames() {
        bool arrived = false, broken = false;
        // When the queue is full the unread bytes stay in the transport, and over TCP that in time
        // slows the server down. A close behind them also goes unnoticed until the game has read
        // enough frames to make room.
        while (frames_.size() < kMaxQueuedFrames) {
            long n = transport_->Pull(reader_.Space(), reader_.Want());
            if (n == 0) break;
            // A closed transport is treated like an overlong frame, so both leave the loop by the
            // same path.
            wire::FrameReader::Result r = n < 0 ? wire::FrameReader::TooLong : reader_.Commit((size_t)n);
            if (r == wire::FrameReader::TooLong) {
                broken = true;
                break;
            }
            if (r == wire::FrameReader::Frame) {
                std::vector<unsigned char> frame = reader_.TakeFrame();
                // Only in lockstep is an empty frame taken as a mark, even when none is owed;
                // otherwise it is queued and Read returns it with length 0.
                if (lockstepMs_ > 0 && frame.empty()) {
                    if (marksOwed_ > 0) --marksOwed_;  // a mark: nothing for the game
                    continue;
                }
                frames_.push_back(std::move(frame));
                arrived = true;
            }
        }
        // One callback stands for the whole batch, so an observer should read until kVesperNoData.
        // It is posted before Break, which leaves frames_ alone, so frames that came just ahead of
        // a close can still be read.
        if (arrived) Post([](IVesperConnectorObserver* o) { o->OnDataRecvedProc(kVesperOk); });
        if (broken) Break();
    }

    std::string endpoint_, host_, address_;
    uint16_t port_;
    IVesperConnectorObserver* observer_ = nullptr;
    bool initialised_ = false;
    std::string appId_, deviceHex_, sessionKey_;
    Phase phase_ = Phase::Closed;
    bool reconnect_ = false;
    std::unique_ptr<Transport> transport_;
    std::vector<unsigned char> out_;
    size_t outAt_ = 0;
    unsigned char answer_[4] = {};
    size_t answerGot_ = 0;
    wire::FrameReader reader_;
    std::deque<std::vector<unsigned char>> frames_;
    int lockstepMs_ = 0;  // this connection's lockstep wait (0: none)
    int marksOwed_ = 0;
    uint64_t deadline_ = 0;
    bool stopValid_ = false;
    int stopResult_ = 0, stopKind_ = 0, stopDetail_ = 0;
    LoginInfo info_{};
};

// "tcp://" host ":" port, port 1 to 65535.
bool parseEndpoint(const char* text, std::string* host, uint16_t* port) {
    static const char kScheme[] = "tcp://";
    if (!text || std::strncmp(text, kScheme, sizeof kScheme - 1) != 0) return false;
    std::string rest = text + sizeof kScheme - 1;
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size() || rest.size() - colon > 6) return false;
    unsigned long p = 0;
    for (size_t i = colon + 1; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9') return false;
        p = p * 10 + (unsigned long)(rest[i] - '0');
    }
    if (p == 0 || p > 65535) return false;
    *host = rest.substr(0, colon);
    *port = (uint16_t)p;
    return true;
}

class Vesper final : public IVesper {
public:
    IVesperConnector* CreateConnector(int kind, uint32_t mask, const char* endpoint, const void*) override {
        bool refuse;
        {
            // The lock ends with this block because record below takes the same mutex. The
            // arguments are recorded even when no connector is made, while connectorsCreated
            // counts successes only.
            std::lock_guard<std::mutex> lock(g_mutex);
            refuse = g_refuse;
            g_calls.createKind = kind;
            g_calls.createMask = mask;
            g_calls.createEndpoint = endpoint ? endpoint : "";
        }
        std::string host;
        uint16_t port = 0;
        if (refuse || !parseEndpoint(endpoint, &host, &port)) return nullptr;
        // Each connector is allocated separately so that its address, which the game holds and
        // Nubin uses as a key, stays the same when the vector grows.
        connectors_.push_back(std::make_unique<Connector>(endpoint, host, port));
        record([](VesperCalls& c) { c.connectorsCreated++; });
        return connectors_.back().get();
    }
    int CallAccountService(int request, AccountCallback callback) override {
        record([request](VesperCalls& c) { c.accountRequests += std::to_string(request) + ","; });
        // Queued under the SDK object's own key, so Reset drops it together with other answers not
        // yet delivered.
        if (callback) nubin::Post(this, [callback, request] { callback(request, kVesperOk); });
        return kVesperOk;
    }
    void Reset() {
        nubin::Drop(this);
        connectors_.clear();
    }

private:
    std::vector<std::unique_ptr<Connector>> connectors_;
};

// Made once and never destroyed: its connectors live as long as the process.
Vesper* instance() {
    static Vesper* v = new Vesper;
    return v;
}

}  // namespace

IVesper* IVesper::GetInstance() { return instance(); }

VesperCalls GetVesperCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

// A negative value counts as 0. A connector copies the setting when it opens a TCP connection, so
// a change does not affect those already open.
void SetLockstepWait(int millis) { g_lockstepMs.store(std::max(millis, 0)); }

void SetRefuseConnectors(bool refuse) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refuse = refuse;
}

void ResetVesper() {
    // Done before the lock is taken: destroying a connector can call a memory peer's OnClosed, and
    // a peer that used one of the locking controls there would deadlock.
    instance()->Reset();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls = VesperCalls{};
    g_refuse = false;
    g_peers.clear();
    g_lockstepMs.store(0);
}

void AttachMemoryPeer(const std::string& address, std::shared_ptr<MemoryPeer> peer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A null peer detaches the address, so peerFor never finds an entry without a peer.
    if (peer) g_peers[address] = std::move(peer);
    else g_peers.erase(address);
}

void DetachMemoryPeer(const std::string& address) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_peers.erase(address);
}

void DetachAllMemoryPeers() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_peers.clear();
}

}  // namespace NVesper
