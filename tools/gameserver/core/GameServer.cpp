/*
 * Turns client hellos and frames into session changes, stored account changes and answer packets,
 * with seeded faults on the way out. OnHello ties a connection to a session, OnFrame filters what
 * comes in and passes it to Handle, and answers run through Reply, which numbers and keeps them,
 * to Emit, which may lose, double or hold them until Poll. Connections and sessions name each
 * other by number in two maps, so code that parts them has to leave both sides in step. Changes to
 * the stored state go through Keep before their answer is sent.
 */
#include "GameServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>

#include "Protocol/CsPkg.h"

namespace gameserver {
namespace {

namespace Cmd = pelmobile::CsCmd;
using pelmobile::CsPkg;

constexpr int32_t kNotifyConnected = 4864;
constexpr int32_t kNotifyRelay = 4865;
constexpr int32_t kNotifyReport = 5377;     // a report arrived
constexpr int32_t kNotifyHotPoints = 5379;  // the hot points arrived
constexpr size_t kKeptSent = 512;           // numbered packets kept per session for a resend
constexpr size_t kClientMaxFrame = 32767;   // what the client takes in one frame
// Added to the number of one packet by the far-future fault; the session's own count does not move
// with it.
constexpr int32_t kFarFuture = 1'000'000;
// Counted in Poll after the one that sent the stop: 3 goes to 2, 1, 0, and the close comes at 0.
constexpr int kPollsBeforeClose = 3;

// Server error codes (the client's login manager acts on them).
constexpr int32_t kErrInvalidSeq = 5120;
// An empty token gets this too, whether or not the list is closed.
constexpr int32_t kErrUnknownToken = 5121;
constexpr int32_t kErrVersion = 5122;
constexpr int32_t kErrNotValidated = 5123;
constexpr int32_t kErrNameInvalid = 5129;
constexpr int32_t kErrNameTaken = 5130;
// Covers a score above the limit and also a ranking type the state does not know.
constexpr int32_t kErrScoreVerify = 6144;

// The whole packet is zeroed, so a field the caller leaves alone goes out as 0 or as an empty
// string, and a head seq of 0 marks it as unnumbered until Reply gives it a number.
std::unique_ptr<CsPkg> NewPkg(int32_t cmd) {
    auto pkg = std::make_unique<CsPkg>();
    std::memset(static_cast<void*>(pkg.get()), 0, sizeof *pkg);
    pkg->head.cmd = cmd;
    pkg->head.len = pelmobile::kPkgHeadLen;
    return pkg;
}

// A field filled to its last byte has no terminator; strnlen stops at the capacity, so the read
// stays inside the field.
std::string Chars(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// Cuts the text to leave room for the terminator: a capacity of 32 keeps at most 31 bytes. The
// capacity must be at least 1, since capacity - 1 would wrap at 0.
void CopyChars(char* out, size_t capacity, const std::string& text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Raw codec pieces for the malformed packets (the record codec refuses to write them).
void Be32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}
// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void Varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += char(v);
}
// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1 become 0,
// 1, 2, and 150 becomes 300.
void Zigzag(std::string& out, int32_t v) { Varint(out, (uint32_t(v) << 1) ^ uint32_t(v >> 31)); }
// A tag is the field id times 16 plus a wire type; type 5, used by the callers here, is followed
// by a four-byte big-endian length and that many bytes. Field 1 thus has the tag 21.
void LengthField(std::string& out, uint64_t tag, const std::string& inner) {
    Varint(out, tag);
    Be32(out, uint32_t(inner.size()));
    out += inner;
}
// A packet of cmd (head seq 0) whose body member holds the given field bytes as they stand.
std::string RawPacket(int32_t cmd, const std::string& memberFields) {
    // The packet is built from the inside out because each length must be known before its bytes:
    // head and body first, then both as fields 1 and 2, then the magic byte and the total length,
    // which does not count those first five bytes.
    std::string head;
    Varint(head, 1 * 16 + 0);
    Zigzag(head, 0);  // version
    Varint(head, 2 * 16 + 0);
    Zigzag(head, 0);  // seq
    Varint(head, 3 * 16 + 0);
    Zigzag(head, cmd);
    for (int id = 4; id <= 6; ++id) {  // len, headl, bodyl
        Varint(head, uint64_t(id) * 16 + 0);
        Zigzag(head, 0);
    }
    std::string body;
    LengthField(body, uint64_t(cmd) * 16 + 5, memberFields);
    std::string fields;
    LengthField(fields, 1 * 16 + 5, head);
    LengthField(fields, 2 * 16 + 5, body);
    std::string out(1, char(0xAA));
    Be32(out, uint32_t(fields.size()));
    return out + fields;
}

}  // namespace

// The seed is read from config_ and not from the parameter, which has been moved from by then.
// This works because the class declares config_ before rng_, and members are initialised in that
// order.
GameServer::GameServer(Config config) : config_(std::move(config)), rng_(config_.faults.seed) {
    if (!config_.statePath.empty()) {
        std::string error;
        // A failed load must leave loadError_ non-empty, even when no reason came with it:
        // LoadedOk, SaveState and Keep test only whether it is empty, and that test is what keeps
        // the broken file from being overwritten.
        if (!state_.Load(config_.statePath, &error)) loadError_ = error.empty() ? "unreadable" : error;
        // What the journal held goes into the file, a line a kill cut short or a journal of
        // another file is dropped, and the changes from now on go to a journal of its own.
        else SaveState();
    }
}

GameServer::~GameServer() {
    if (journalFd_ >= 0) ::close(journalFd_);
}

// Costs no formatting when no sink is set. A longer line is cut to 255 characters by vsnprintf.
void GameServer::Trace(const char* format, ...) {
    if (!config_.trace) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    config_.trace(line);
}

// Moves rng_ on by one step per call, so the number and order of the calls decide which frames a
// seed hits.
uint32_t GameServer::Draw() {
    // splitmix64: the same seed, the same faults.
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

// A draw gives 0 to 999, so a rate of 250 hits on 0 to 249 and a rate of 1000 hits each time. A
// rate of 0 or less makes no draw at all, so a fault that is off does not shift the sequence for
// the others.
bool GameServer::Chance(int perMille) { return perMille > 0 && int(Draw() % 1000) < perMille; }

// The file has to record the last entry it contains and the name of the journal that follows, so
// both are set before the write. If the write fails they go back to their old values, because the
// journal on disk still belongs to the old file. The journal is emptied only after a successful
// save; a kill between the two leaves a journal whose name the new file no longer carries.
void GameServer::SaveState() {
    if (config_.statePath.empty() || !loadError_.empty()) return;
    const int64_t folded = state_.journalFolded;
    const std::string id = state_.journalId;
    state_.journalFolded = state_.journalLast;
    state_.journalId = NewJournalId();
    if (!state_.Save(config_.statePath)) {
        state_.journalFolded = folded;
        state_.journalId = id;
        ++stats_.saveFailures;
        return;
    }
    ++stats_.saves;
    // The file holds every entry now; the journal starts over.
    if (journalFd_ >= 0 && ::ftruncate(journalFd_, 0) == 0) journalBytes_ = 0;
    else if (journalFd_ < 0) std::remove(ServerState::JournalPath(config_.statePath).c_str());
}

// Takes its bits from random_device and not from Draw, so saving leaves the fault sequence alone
// and two runs with the same seed still name their journals differently. The buffer holds 16 hex
// digits and the terminator.
std::string GameServer::NewJournalId() {
    std::random_device random;
    char id[17];
    std::snprintf(id, sizeof id, "%08X%08X", unsigned(random()), unsigned(random()));
    return id;
}

// Opens the journal on first use and appends one entry, whole or not at all. On false the caller
// has to make the change lasting in another way; Keep writes the full state file.
bool GameServer::AppendJournal(const std::string& line) {
    if (journalFd_ < 0) {
        // With O_APPEND each write lands at the current end of the file, so after SaveState or a
        // failed append has cut it, writing goes on from the new end without a seek.
        journalFd_ = ::open(ServerState::JournalPath(config_.statePath).c_str(),
                            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (journalFd_ < 0) return false;
        struct stat info {};
        // Content that is already there counts, so the head is not written a second time in the
        // middle of the file.
        journalBytes_ = ::fstat(journalFd_, &info) == 0 ? size_t(info.st_size) : 0;
    }
    // A journal starts with the name the state file gave it.
    const std::string bytes = journalBytes_ == 0 ? ServerState::JournalHead(state_.journalId) + line : line;
    // write may take only part of the bytes, so the loop goes on from where it stopped. A signal
    // before anything was written is just tried again.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(journalFd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A piece of a line would spoil the lines after it.
            if (::ftruncate(journalFd_, off_t(journalBytes_)) != 0) {
                ::close(journalFd_);
                // The half line could not be cut off. With the descriptor given up, the SaveState
                // that Keep calls next deletes the journal once the state file is written.
                journalFd_ = -1;
            }
            return false;
        }
        done += size_t(n);
    }
    journalBytes_ += bytes.size();
    return true;
}

// The caller must have made the change in state_ already: when the append fails, SaveState writes
// state_ as it stands, and that is how the change survives. Does nothing without a state path or
// after a failed load.
template <typename T>
void GameServer::Keep(const T& item) {
    if (config_.statePath.empty() || !loadError_.empty()) return;
    // In the kernel's hands before the answer goes out: a killed server loses nothing answered.
    if (!AppendJournal(ServerState::JournalEntry(state_.journalLast + 1, item))) {
        ++stats_.saveFailures;
        SaveState();
        return;
    }
    // The number moves on only after the append worked. After journalLast 41 the next entry is 42;
    // if that append fails, 42 stays free and the change goes into the state file instead.
    ++state_.journalLast;
    ++stats_.journaled;
    if (journalBytes_ > config_.limits.journalCompactBytes) SaveState();
}

// The steady clock has no fixed origin and does not jump back, so its values are good only for
// differences, such as the time since closedAt.
int64_t GameServer::NowMs() const {
    if (config_.clockMs) return config_.clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Both sides must agree: the connection names the session and the session names the connection. A
// connection whose session was resumed elsewhere, ended or forgotten gets null, as does one the
// server has closed, and OnFrame then ignores its frames.
GameServer::Session* GameServer::SessionOf(int conn) {
    auto c = conns_.find(conn);
    if (c == conns_.end() || c->second.closed) return nullptr;
    auto s = sessions_.find(c->second.session);
    return s == sessions_.end() || s->second.conn != conn ? nullptr : &s->second;
}

// Only sessions without a connection can end here. With a grace of 120000 ms, a session that lost
// its connection at 5000 stays until the clock reads 125000. It runs at each hello, before a
// session is looked up, so an expired one cannot be resumed.
void GameServer::ExpireSessions() {
    const int64_t now = NowMs();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second.conn == 0 && now - it->second.closedAt >= config_.limits.sessionGraceMs)
            it = sessions_.erase(it);
        else ++it;
    }
}

// A cap of 0 is treated as 1. Only sessions without a connection are dropped to make room, so the
// count can pass the cap while all are in use.
GameServer::Session& GameServer::NewSession(int conn, const NVesper::wire::Hello& hello) {
    // Over the cap, the session without a connection for the longest time makes room.
    while (sessions_.size() >= std::max<size_t>(config_.limits.maxSessions, 1)) {
        auto oldest = sessions_.end();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (it->second.conn == 0 && (oldest == sessions_.end() || it->second.closedAt < oldest->second.closedAt))
                oldest = it;
        if (oldest == sessions_.end()) break;  // every one is in use: the connection cap bounds them
        sessions_.erase(oldest);
    }
    // Numbers start at 1, since 0 in a Conn means that it has no session.
    const int id = nextSession_++;
    Session& s = sessions_[id];
    s.device = hello.deviceId;
    if (!hello.sessionKey.empty()) s.keyDigest = ServerState::TokenDigest(hello.sessionKey);
    s.conn = conn;
    conns_[conn].session = id;
    return s;
}

// The connection lets go of its session, which waits for a reconnect for the grace time.
void GameServer::Detach(int conn) {
    auto c = conns_.find(conn);
    if (c == conns_.end()) return;
    auto s = sessions_.find(c->second.session);
    // The session may be on another connection by now; it must then keep that one and not start
    // its grace time.
    if (s != sessions_.end() && s->second.conn == conn) {
        s->second.conn = 0;
        s->second.closedAt = NowMs();
    }
    c->second.session = 0;
}

// Settles which session the connection speaks for. The two fault answers return before anything is
// touched, so a refused hello leaves connections and sessions as they were, apart from expired
// sessions.
void GameServer::OnHello(int conn, Connection& link, const NVesper::wire::Hello& hello) {
    ++stats_.hellos;
    ExpireSessions();
    Faults& f = config_.faults;
    if (f.refuseHellos > 0) {
        --f.refuseHellos;
        link.Answer(NVesper::wire::kAnswerRefuse);
        return;
    }
    if (f.otherEndpointHellos > 0) {
        --f.otherEndpointHellos;
        link.Answer(NVesper::wire::kAnswerOtherEndpoint);
        return;
    }
    link.Answer(NVesper::wire::kAnswerAccept);
    Trace("conn %d: hello (%s)", conn, hello.reconnect ? "reconnect" : "connect");
    // Must come before the reset below: a second hello on the same connection may still have a
    // session, and once c is cleared its number is lost. That session would then count as in use
    // and never expire.
    Detach(conn);
    Conn& c = conns_[conn];
    c = Conn{};
    if (hello.reconnect && !hello.sessionKey.empty()) {
        // Only the holder of the session's key resumes it; the device id alone is no proof.
        const std::string digest = ServerState::TokenDigest(hello.sessionKey);
        for (auto& [id, s] : sessions_) {
            // All three tests are needed: a session opened without a key has an empty digest and
            // is passed over, and the device has to match as well as the key.
            if (s.device != hello.deviceId || s.keyDigest.empty() || s.keyDigest != digest) continue;
            if (s.conn != 0) Detach(s.conn);  // the connection before broke without the server seeing it
            s.conn = conn;
            c.session = id;
            ++stats_.resumes;
            // Goes out unnumbered, so it takes no number from the session and is not kept. The
            // packets the session kept wait for the client's proof, which Handle answers with the
            // resend.
            Notify(conn, link, s, kNotifyRelay, s.lastClientSeq, false);
            ForgetIfDue();
            return;
        }
    }
    if (hello.reconnect) ++stats_.unknownReconnects;  // a session the server forgot, or not the sender's
    Session& s = NewSession(conn, hello);
    Notify(conn, link, s, kNotifyConnected, 0, false);
    ForgetIfDue();
}

// The entry stays in conns_, marked closed, until OnClosed removes it; meanwhile SessionOf, Poll
// and Emit turn away whatever still comes for it. Frames still held are dropped, not flushed.
void GameServer::CloseConn(int conn, Conn& c, Connection& link) {
    c.closed = true;
    c.held.clear();
    ++stats_.closes;
    link.Close(0);
    // Forgotten once the call that closed it is done: its session may still be in use.
    if (config_.faults.forgetOnClose) forgetPending_ = true;
}

void GameServer::ForgetIfDue() {
    if (!forgetPending_) return;
    forgetPending_ = false;
    sessions_.clear();
}

void GameServer::OnClosed(int conn) {
    // Has to run before the erase, because Detach finds the session through the connection's
    // entry.
    Detach(conn);
    conns_.erase(conn);
    if (config_.faults.forgetOnClose) sessions_.clear();
}

// Only marks the connections. The stop goes out at each one's next Poll, so the caller has to keep
// polling for the close to follow.
int GameServer::StopConnections(int32_t reason) {
    int stopped = 0;
    for (auto& [id, c] : conns_) {
        if (c.closed || c.closeIn > 0 || c.stopReason >= 0) continue;  // already ending
        c.stopReason = reason;
        ++stopped;
    }
    return stopped;
}

void GameServer::Poll(int conn, Connection& link) {
    auto it = conns_.find(conn);
    if (it == conns_.end() || it->second.closed) return;
    Conn& c = it->second;
    // Held frames keep their order: a frame behind a delayed one waits for it.
    while (!c.held.empty()) {
        // Every held frame counts down, not just the first. With delayPolls 3 a frame goes out on
        // the third call, and a frame behind it whose count ran out earlier leaves in the same
        // call.
        for (Pending& p : c.held) --p.polls;
        if (c.held.front().polls > 0) break;
        while (!c.held.empty() && c.held.front().polls <= 0) {
            const Pending& p = c.held.front();
            if (p.raw) link.SendRaw(p.bytes.data(), p.bytes.size());
            else link.Send(p.bytes.data(), p.bytes.size());
            c.held.pop_front();
        }
        // One pass per call: another would take a second count off the frames still held.
        break;
    }
    if (c.stopReason >= 0) {
        // Sent straight to the link and not through Reply and Emit, so no fault can lose or delay
        // it, it has no number, and it is not kept for a resend.
        auto stop = NewPkg(Cmd::s2CStop);
        stop->body.s2CStop.reason = c.stopReason;
        c.stopReason = -1;
        c.closeIn = kPollsBeforeClose;
        const std::string bytes = Pack(*stop);
        link.Send(bytes.data(), bytes.size());
        Trace("conn %d: stop %d", conn, int(stop->body.s2CStop.reason));
    } else if (c.closeIn > 0 && --c.closeIn == 0) {
        CloseConn(conn, c, link);
        // A stopped client's session is over: its next hello starts a new one. A hello it already
        // sent on another open connection has made a session of its own, which stays.
        auto s = sessions_.find(c.session);
        // Erased only if it is still on this connection; c.session alone may name a session that
        // has moved to another one.
        if (s != sessions_.end() && s->second.conn == conn) sessions_.erase(s);
        c.session = 0;
        Trace("conn %d: closed after the stop", conn);
    }
    ForgetIfDue();
}

// Filters a frame before Handle sees it: it needs a session, a packet that unpacks, a known
// command above localConnectorStop, and a number not seen before. Malformed frames and repeats are
// counted and get no answer.
void GameServer::OnFrame(int conn, Connection& link, const unsigned char* data, size_t size) {
    Session* s = SessionOf(conn);
    if (!s) return;
    stats_.bytesIn += int64_t(size);
    auto in = NewPkg(0);
    uint64_t used = 0;
    if (size > kClientMaxFrame || in->unpackTLV(data, size, &used) != 0 || !pelmobile::CsCmdName(in->head.cmd) ||
        in->head.cmd <= Cmd::localConnectorStop) {
        ++stats_.malformedIn;
        return;
    }
    const int32_t seq = in->head.seq;
    if (seq == 0 && in->head.cmd != Cmd::c2SPing && in->head.cmd != Cmd::c2SProofSeq) {
        // Only the heartbeat and the proof go unnumbered: anything else would pass the repeat check.
        ++stats_.refused;
        Trace("conn %d: cmd %d without a number refused", conn, in->head.cmd);
        Error(conn, link, *s, in->head.cmd, kErrInvalidSeq);
        return;
    }
    if (seq != 0) {
        // Numbers must rise but may skip: after 5, 9 is taken, and a later 7 counts as a repeat.
        // The number is noted before the request is handled, so a request answered with an error
        // has used its number too.
        if (seq <= s->lastClientSeq) {
            ++stats_.repeats;
            return;
        }
        s->lastClientSeq = seq;
    }
    Conn& c = conns_[conn];
    if (in->head.cmd == Cmd::c2SPing) ++stats_.pings;
    else ++stats_.requests;
    // Counts on this connection only, heartbeats and proofs included, which is what
    // closeAfterRequests is compared with.
    ++c.requests;
    Trace("conn %d: seq %d cmd %d", conn, seq, in->head.cmd);
    Handle(conn, link, *s, *in);
    Faults& f = config_.faults;
    if (f.closeAfterRequests > 0 && c.requests >= f.closeAfterRequests && !c.closed) {
        f.closeAfterRequests = 0;
        CloseConn(conn, c, link);
        Trace("conn %d: closed mid-job", conn);
    }
    ForgetIfDue();
}

// Heartbeats and proofs are dealt with first, so the command faults below cannot hit them. Those
// faults come before the validity check and therefore work on a session that has not validated
// yet.
void GameServer::Handle(int conn, Connection& link, Session& s, CsPkg& in) {
    const int32_t cmd = in.head.cmd;
    if (cmd == Cmd::c2SPing) return;
    if (cmd == Cmd::c2SProofSeq) {
        const int32_t proved = in.body.c2SProofSeq.seq;
        if (proved < s.proven) {
            // The client counts from 0 again: it started a new login, and what this session kept
            // belongs to the one before.
            Trace("conn %d: proof %d below %d: the client started over, nothing sent again", conn, proved, s.proven);
            s.sent.clear();
            s.sentBytes = 0;
            s.proven = proved;
            return;
        }
        s.proven = proved;
        // What the client proves it holds is done with; everything numbered above goes out again,
        // in order.
        while (!s.sent.empty() && s.sent.front().first <= in.body.c2SProofSeq.seq) {
            s.sentBytes -= s.sent.front().second.size();
            s.sent.pop_front();
        }
        Trace("conn %d: proof %d, %zu to send again", conn, in.body.c2SProofSeq.seq, s.sent.size());
        // The number is tested again because the queue need not be sorted: a packet sent with a
        // far-future number stops the popping above when it reaches the front, and lower numbers
        // behind it may already be proved.
        for (const auto& [seq, bytes] : s.sent)
            if (seq > in.body.c2SProofSeq.seq) Emit(conn, link, bytes);
        return;
    }
    Faults& f = config_.faults;
    if (f.stopOnCmd == cmd) {
        // No answer: a stop with the reason, and the close a few polls later.
        f.stopOnCmd = 0;
        conns_[conn].stopReason = f.stopReason;
        return;
    }
    if (f.silentOnCmd == cmd) {
        f.silentOnCmd = 0;
        Trace("conn %d: cmd %d left unanswered", conn, cmd);
        return;
    }
    if (f.errorOnCmd == cmd && f.errorCode != 0) {
        const int32_t code = f.errorCode;
        // Unless it is to repeat, the fault is cleared before the error goes out, so it hits one
        // request.
        if (!f.errorAlways) f.errorOnCmd = f.errorCode = 0;
        Error(conn, link, s, cmd, code);
        return;
    }
    if (f.farFutureOnCmd == cmd) {
        f.farFutureOnCmd = 0;
        farFuturePending_ = true;
    }
    if (!s.validated && cmd != Cmd::c2SCheckValidity) {
        Error(conn, link, s, cmd, kErrNotValidated);
        return;
    }
    // Looked up from the token for each request, so a session holds no pointer into the accounts.
    Account* account = s.validated ? state_.FindToken(s.token) : nullptr;
    switch (cmd) {
        case Cmd::c2SCheckValidity: {
            const auto& q = in.body.c2SCheckValidity;
            const std::string token = Chars(q.token, sizeof q.token);
            // Checked before the token, so a client of the wrong version does not get an account
            // created.
            if (config_.gameVer != 0 && q.gameVer != config_.gameVer) {
                Error(conn, link, s, cmd, kErrVersion);
                return;
            }
            account = token.empty() ? nullptr : state_.FindToken(token);
            if (!account) {
                if (token.empty() || config_.closedList) {
                    Error(conn, link, s, cmd, kErrUnknownToken);
                    return;
                }
                Account fresh;
                fresh.tokenDigest = ServerState::TokenDigest(token);
                state_.accounts.push_back(std::move(fresh));
                account = &state_.accounts.back();
                Keep(*account);
            }
            s.validated = true;
            s.token = token;
            // The sender proved the token: the older sessions of its device with that token are
            // its own logins before, over now.
            for (auto it = sessions_.begin(); it != sessions_.end();) {
                Session& o = it->second;
                // The session itself passes the other tests as well, so it is left out by its
                // address.
                if (&o != &s && o.device == s.device && o.validated && o.token == token) {
                    // The other connection stays open but has no session now, so its frames are
                    // ignored until it sends a new hello.
                    if (o.conn != 0) conns_[o.conn].session = 0;
                    it = sessions_.erase(it);
                } else {
                    ++it;
                }
            }
            s.sent.clear();  // a new login: the replies of the one before are wanted no more
            s.sentBytes = 0;
            auto init = NewPkg(Cmd::s2CInitPkg);
            // Carries the account's character number, which is 0 until the account has been given
            // its first name.
            init->body.s2CInitPkg.seq = account->character;
            CopyChars(init->body.s2CInitPkg.name, sizeof init->body.s2CInitPkg.name, account->name);
            CopyChars(init->body.s2CInitPkg.bBSURl, sizeof init->body.s2CInitPkg.bBSURl, config_.pageUrl);
            Reply(conn, link, s, *init);
            return;
        }
        case Cmd::c2SInitChar:
        case Cmd::c2SRename: {
            const std::string name = cmd == Cmd::c2SInitChar ? Chars(in.body.c2SInitChar.name, 32)
                                                             : Chars(in.body.c2SRename.name, 32);
            if (name.empty() || !ServerState::ValidName(name)) {
                ++stats_.refused;
                Error(conn, link, s, cmd, kErrNameInvalid);
                return;
            }
            const int32_t owner = state_.NameOwner(name);
            // An owner of 0 means the name is free. An account may take its own name again, so a
            // repeated request is not turned down.
            if (owner != 0 && owner != account->character) {
                Error(conn, link, s, cmd, kErrNameTaken);
                return;
            }
            // The character number is given once, with the first accepted name, and stays through
            // later renames.
            if (account->character == 0) account->character = state_.nextCharacter++;
            account->name = name;
            Keep(*account);
            if (cmd == Cmd::c2SInitChar) {
                auto rsp = NewPkg(Cmd::s2CInitChar);
                CopyChars(rsp->body.s2CInitChar.name, 32, name);
                rsp->body.s2CInitChar.seq = account->character;
                Reply(conn, link, s, *rsp);
            } else {
                auto rsp = NewPkg(Cmd::s2CRename);
                CopyChars(rsp->body.s2CRename.name, 32, name);
                Reply(conn, link, s, *rsp);
            }
            return;
        }
        case Cmd::c2SRankReq: {
            const auto& q = in.body.c2SRankReq;
            const std::vector<RankRow> rows = state_.Ranking(q.type);
            auto rsp = NewPkg(Cmd::s2CRankRsp);
            auto& p = rsp->body.s2CRankRsp;
            p.rankType = q.type;
            // Ranks are counted from 1 and both ends are included, so a begin of 0 is read as 1.
            // The end is held to the page size and to the rows there are; if it falls below the
            // begin, the loop does not run and the page is empty.
            const uint32_t first = std::max<uint32_t>(q.begin, 1);
            const uint32_t last = std::min<uint32_t>(
                {q.end, uint32_t(pelmobile::kRankPageRows), uint32_t(rows.size())});
            p.posStart = int32_t(first - 1);
            p.count = 0;
            for (uint32_t r = first; r <= last; ++r) {
                // A row sits at its rank minus one, not at its place in the asked range, and count
                // is the last rank written. Asking for 3 to 5 of 10 rows, on a page that large,
                // fills places 2 to 4 and gives posStart 2 and count 5.
                auto& e = p.rankPage[r - 1];
                e.userInfo.uid = uint64_t(rows[r - 1].character);
                CopyChars(e.userInfo.name, sizeof e.userInfo.name, rows[r - 1].name);
                e.score = rows[r - 1].score;
                e.rankNo = int32_t(r);
                p.count = int32_t(r);
            }
            if (p.count == 0) p.posStart = 0;
            // Stands when the player is not in the ranking or is past the page. Past the page the
            // percent is rank over rows, so rank 150 of 600 gives 0.25; on the page, posType is 0
            // and posIndex is the rank from 1.
            p.selfRank.posType = 1;
            for (size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].character != account->character) continue;
                p.selfRank.score = int32_t(rows[i].score);
                if (i < size_t(pelmobile::kRankPageRows)) {
                    p.selfRank.posType = 0;
                    p.selfRank.posIndex = int32_t(i + 1);
                } else {
                    p.selfRank.posPercent = float(i + 1) / float(rows.size());
                }
            }
            Reply(conn, link, s, *rsp);
            return;
        }
        case Cmd::c2SReportScore: {
            const auto& q = in.body.c2SReportScore;
            if (q.score > config_.scoreLimit || !ServerState::RankingType(q.type)) {
                if (!ServerState::RankingType(q.type)) ++stats_.refused;
                Error(conn, link, s, cmd, kErrScoreVerify);
                return;
            }
            uint32_t& best = account->scores[uint32_t(q.type)];
            // Only a higher score replaces the stored one: 500 after 800 leaves 800, and the
            // answer carries 800.
            if (q.score > best) best = q.score;
            Keep(*account);
            auto rsp = NewPkg(Cmd::s2CReportRsp);
            rsp->body.s2CReportRsp.type = q.type;
            rsp->body.s2CReportRsp.score = best;
            Reply(conn, link, s, *rsp);
            return;
        }
        case Cmd::c2SGetRecord: {
            auto rsp = NewPkg(Cmd::s2CGetRecord);
            auto& r = rsp->body.s2CGetRecord;
            r.seq = account->character;
            CopyChars(r.name, sizeof r.name, account->name);
            // Stored data longer than the packet's buffer is cut to fit, and the length sent is
            // that of the cut copy.
            r.record.len = int32_t(std::min(account->cloud.size(), sizeof r.record.buf));
            std::memcpy(r.record.buf, account->cloud.data(), size_t(r.record.len));
            Reply(conn, link, s, *rsp);
            return;
        }
        case Cmd::c2SSetRecord: {
            const auto& q = in.body.c2SSetRecord.record;
            // The client's length is clamped before it is used: a negative one stores an empty
            // record, one above the buffer stores the whole buffer.
            account->cloud.assign(q.buf, size_t(std::clamp<int32_t>(q.len, 0, int32_t(sizeof q.buf))));
            Keep(*account);
            auto rsp = NewPkg(Cmd::s2CSetRecord);
            rsp->body.s2CSetRecord.ret = 1;
            rsp->body.s2CSetRecord.seq = account->character;
            Reply(conn, link, s, *rsp);
            return;
        }
        case Cmd::c2SOSSReportReq: {
            const auto& q = in.body.c2SOSSReportReq;
            state_.reports.push_back(
                Report{account->character, Chars(q.table, sizeof q.table),
                       std::string(q.logData.buf, size_t(std::clamp<int32_t>(q.logData.len, 0, 8192)))});
            Keep(state_.reports.back());
            Notify(conn, link, s, kNotifyReport);
            return;
        }
        case Cmd::c2SOSSHotPointReq: {
            const auto& q = in.body.c2SOSSHotPointReq;
            HotPoints h;
            h.character = account->character;
            h.stageId = q.stageID;
            h.endReason = q.endReason;
            h.duration = q.playDuration;
            h.scale = q.pointScale;
            // One clamped count serves all three arrays, so cells, hits and misses stay the same
            // length and belong together by index.
            const int n = std::clamp<int>(q.statCnt, 0, pelmobile::kHotPointMaxCells);
            h.cells.assign(q.pointIndex, q.pointIndex + n);
            h.hits.assign(q.pointSuccCnt, q.pointSuccCnt + n);
            h.misses.assign(q.pointFailCnt, q.pointFailCnt + n);
            state_.hotPoints.push_back(std::move(h));
            Keep(state_.hotPoints.back());
            Notify(conn, link, s, kNotifyHotPoints);
            return;
        }
        default: return;  // nothing the server answers
    }
}

// The buffer is as long as the client's largest frame, so what packs here also fits in one frame.
// A failed pack gives an empty string, on which Reply sends nothing.
std::string GameServer::Pack(const CsPkg& pkg) const {
    std::string bytes(kClientMaxFrame, '\0');
    uint64_t used = 0;
    if (pkg.packTLV(bytes.data(), bytes.size(), &used, true) != 0) return {};
    bytes.resize(used);
    return bytes;
}

void GameServer::Reply(int conn, Connection& link, Session& s, CsPkg& out, bool numbered) {
    if (numbered) {
        out.head.seq = ++s.nextSeq;
        if (farFuturePending_) {
            farFuturePending_ = false;
            // Only this packet jumps: with nextSeq at 7 it goes out as 1000007, and the next one
            // is 8.
            out.head.seq = s.nextSeq + kFarFuture;
        }
    }
    const std::string bytes = Pack(out);
    if (bytes.empty()) return;
    Trace("conn %d: sends seq %d cmd %d", conn, out.head.seq, out.head.cmd);
    if (numbered) {
        // Kept before Emit runs, so a packet the loss fault swallows can still go out again after
        // a reconnect and a proof.
        s.sent.emplace_back(out.head.seq, bytes);
        s.sentBytes += bytes.size();
        // Bounded in count and in bytes: a resend fits in half of what a connection may have waiting.
        while (s.sent.size() > kKeptSent || s.sentBytes > config_.limits.maxOutputBytes / 2) {
            s.sentBytes -= s.sent.front().second.size();
            s.sent.pop_front();
        }
    }
    Emit(conn, link, bytes);
}

// op names the command being refused. The error is numbered and kept like other answers, so it is
// sent again after a reconnect if the client has not proved it.
void GameServer::Error(int conn, Connection& link, Session& s, int32_t op, int32_t err) {
    auto pkg = NewPkg(Cmd::s2CErr);
    pkg->body.s2CErr.op = op;
    pkg->body.s2CErr.err = err;
    Reply(conn, link, s, *pkg);
}

void GameServer::Notify(int conn, Connection& link, Session& s, int32_t code, int32_t arg1, bool numbered) {
    auto pkg = NewPkg(Cmd::s2CNotify);
    pkg->body.s2CNotify.notify = code;
    pkg->body.s2CNotify.arg1 = arg1;
    Reply(conn, link, s, *pkg, numbered);
}

// The last step for packets sent through Reply and for resends, each of which draws its faults
// anew. The draws come in a fixed order, so moving one changes what a given seed does.
void GameServer::Emit(int conn, Connection& link, const std::string& bytes) {
    Conn& c = conns_[conn];
    if (c.closed) return;
    const Faults& f = config_.faults;
    ++stats_.framesOut;
    if (Chance(f.malformedPerMille)) InjectMalformed(link);
    if (Chance(f.lossPerMille)) {
        ++stats_.lost;
        Trace("conn %d: frame lost%s", conn, f.lossBreaks ? ", connection broken" : "");
        if (f.lossBreaks) CloseConn(conn, c, link);
        return;
    }
    const int copies = Chance(f.duplicatePerMille) ? 2 : 1;
    if (copies == 2) ++stats_.duplicated;
    stats_.bytesOut += int64_t(bytes.size()) * copies;
    // Each copy draws its own delay, so one of the two may go out at once while the other is held.
    for (int i = 0; i < copies; ++i) {
        if (Chance(f.delayPerMille)) {
            ++stats_.delayed;
            c.held.push_back({f.delayPolls, bytes, false});
        } else if (Chance(f.reorderPerMille)) {
            // Overtaken by whatever this round still sends.
            ++stats_.reordered;
            c.held.push_front({1, bytes, false});
        } else if (!c.held.empty()) {
            c.held.push_back({c.held.back().polls, bytes, false});  // a stream keeps its order
        } else {
            link.Send(bytes.data(), bytes.size());
        }
    }
}

// Writes directly to the link, past the held frames, and uses no session number, so the client's
// count of the real packets is not disturbed. The kinds are taken in turn across all connections.
void GameServer::InjectMalformed(Connection& link) {
    const std::vector<Malformed>& kinds = config_.faults.malformedKinds;
    if (kinds.empty()) return;
    const Malformed kind = kinds[malformedTurn_++ % kinds.size()];
    ++stats_.malformedOut;
    auto notify = NewPkg(Cmd::s2CNotify);
    notify->body.s2CNotify.notify = 1;
    std::string good = Pack(*notify);
    std::string bad;
    switch (kind) {
        case Malformed::BadMagic:
            bad = good;
            bad[0] = char(0x55);
            break;
        case Malformed::LyingLength: {
            bad = good;
            // Bytes 1 to 4 hold the total length, big-endian, after the magic byte. For a good
            // packet of 40 bytes they are made to say 140, or 00 00 00 8C.
            const uint32_t lie = uint32_t(good.size()) + 100;
            for (int i = 0; i < 4; ++i) bad[size_t(1 + i)] = char((lie >> (24 - 8 * i)) & 0xFF);
            break;
        }
        case Malformed::Truncated: bad = good.substr(0, good.size() / 2); break;
        case Malformed::UnknownBody: {
            std::string fields;
            Varint(fields, 1 * 16 + 0);
            Zigzag(fields, 1);
            bad = RawPacket(1000, fields);
            break;
        }
        case Malformed::LongString: {
            std::string fields;
            LengthField(fields, 1 * 16 + 5, std::string(40, 'x'));  // a name of 40 in 32 bytes
            bad = RawPacket(Cmd::s2CRename, fields);
            break;
        }
        case Malformed::CountAboveCapacity: {
            // A page of a type that maps to no table, whose count says 150 and holds no row.
            std::string fields;
            Varint(fields, 1 * 16 + 0);
            // The type is written as a plain varint, D2 01, while the count below is zigzag coded
            // and goes out as 300, AC 02.
            Varint(fields, 210);
            Varint(fields, 4 * 16 + 0);
            Zigzag(fields, 150);
            bad = RawPacket(Cmd::s2CRankRsp, fields);
            break;
        }
        case Malformed::Frame32768: bad.assign(32768, '\0'); break;
        case Malformed::Frame51201: {
            std::string prefix;
            Be32(prefix, 51201);
            // Only the four prefix bytes are written, with no frame behind them; SendRaw is used
            // because Send would treat them as a frame's content.
            link.SendRaw(prefix.data(), prefix.size());
            return;
        }
    }
    link.Send(bad.data(), bad.size());
}

}  // namespace gameserver
