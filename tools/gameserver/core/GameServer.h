#pragma once
// The game server's core. It knows nothing of sockets: a front end hands it each connection's
// hello, frames and close, and gives it a Connection to answer on; the caller steps it (Poll) once
// per round, which sends what was held back. The same seed and the same calls give the same run.
//
// A connect hello starts a new session (notify 4864) bound to the hello's device id and session
// key; a reconnect hello resumes a session only when both match (notify 4865 with the last client
// number it holds), and the client's sequence proof makes the server send again its packets above
// the number proved. Any other reconnect starts a new session, and a connect hello never touches
// another session: a sender that does not hold the key gets nothing of it. A new session ends the
// older ones of its device id only once it has passed the validity check with their token. A
// session outlives its connection by the grace time, then ends. The server numbers its packets
// from 1 per session, drops client repeats, and wants the validity check before anything else
// (error 5123).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ServerState.h"
#include "sdk/VesperWire.h"

namespace pelmobile {
struct CsPkg;
}

namespace gameserver {

// One connection as the front end gives it to the core.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void Answer(int32_t code) = 0;
    virtual void Send(const void* data, size_t size) = 0;
    virtual void SendRaw(const void* data, size_t size) = 0;
    virtual void Close(int detail = 0) = 0;
};

// Malformed packets the fault knobs can inject beside the server's own.
enum class Malformed {
    BadMagic,
    LyingLength,  // the packet's own total length says more than the frame holds
    Truncated,
    UnknownBody,
    LongString,
    CountAboveCapacity,
    Frame32768,  // a frame of 32768 bytes (one more than the client takes)
    Frame51201,  // a length prefix of 51201 (above what the connector reads)
};

// Seeded faults. Rates are per mille of the server's frames (the hello answer is not a frame).
struct Faults {
    uint64_t seed = 1;
    int lossPerMille = 0;
    bool lossBreaks = true;  // a lost frame breaks the connection, as on a phone; else it vanishes
    int delayPerMille = 0;
    int delayPolls = 3;
    int duplicatePerMille = 0;
    int reorderPerMille = 0;      // held and sent after the next frame
    int closeAfterRequests = 0;   // >0: close the connection once after that many client requests
    bool forgetOnClose = false;   // every session is forgotten when a connection ends
    int refuseHellos = 0;         // the next n hellos are answered 16
    int otherEndpointHellos = 0;  // the next n hellos are answered 103
    // An error sent in place of the answer to a command: once (then cleared) or always.
    int32_t errorOnCmd = 0;
    int32_t errorCode = 0;
    bool errorAlways = false;
    int32_t stopOnCmd = 0;  // no answer to that command but an s2CStop with stopReason and a close, once
    int32_t stopReason = 0;
    int32_t silentOnCmd = 0;    // the request of that command is taken and never answered, once
    int malformedPerMille = 0;  // a malformed frame beside a server frame, kinds in turn
    std::vector<Malformed> malformedKinds;
    int32_t farFutureOnCmd = 0;  // the answer to that command goes out with a far-future number, once
};

// What one client may take of the server. Times are in milliseconds of the server's clock.
struct Limits {
    size_t maxConnections = 128;      // connections over it are closed as they are accepted
    int64_t helloTimeoutMs = 10'000;  // a connection without its hello by then is dropped
    int64_t idleTimeoutMs = 60'000;   // a connection that sent nothing for that long is dropped
    // A connection with more waiting to be written is dropped; a session keeps at most half of it
    // of its packets for a resend.
    size_t maxOutputBytes = 1u << 20;
    int64_t acceptPauseMs = 100;  // no accepting for that long when accept runs out of descriptors
    // A session outlives its connection this long, well past the client's reconnect window
    // (a few seconds of frames and its connect wait), then ends.
    int64_t sessionGraceMs = 120'000;
    size_t maxSessions = 1024;              // beyond it, the session closed longest ago ends first
    size_t journalCompactBytes = 1u << 20;  // the journal is folded into the state file past it
};

struct Config {
    std::string statePath;             // empty: the state lives in memory only
    uint64_t gameVer = 0;              // 0: any version is accepted
    bool closedList = false;           // unknown tokens get 5121 instead of a new account
    uint32_t scoreLimit = 10'000'000;  // a reported score above it gets 6144
    std::string pageUrl;               // the community page the init package carries
    Faults faults;
    Limits limits;
    std::function<void(const std::string&)> trace;  // one line per event, when set
    std::function<int64_t()> clockMs;               // the server's clock; unset: the steady clock
};

struct Stats {
    int hellos = 0, requests = 0, pings = 0, repeats = 0, malformedIn = 0, framesOut = 0;
    int lost = 0, duplicated = 0, delayed = 0, reordered = 0, malformedOut = 0, closes = 0;
    int saves = 0, journaled = 0, saveFailures = 0, unknownReconnects = 0, resumes = 0, refused = 0;
    // Packet bytes of the sessions' frames taken in and sent or queued to send (length prefixes,
    // lockstep marks, frames without a session and the hello not counted).
    int64_t bytesIn = 0, bytesOut = 0;
};

class GameServer {
public:
    explicit GameServer(Config config);
    ~GameServer();

    // The state file was read (or there was none); false with the reason when it is broken, and the
    // server then starts empty and does not write over it.
    bool LoadedOk() const { return loadError_.empty(); }
    const std::string& LoadError() const { return loadError_; }

    void OnHello(int conn, Connection& link, const NVesper::wire::Hello& hello);
    void OnFrame(int conn, Connection& link, const unsigned char* data, size_t size);
    void OnClosed(int conn);
    // Once per round for each open connection: sends what was held back.
    void Poll(int conn, Connection& link);

    const ServerState& State() const { return state_; }
    ServerState& MutableState() { return state_; }
    // Writes the whole state file and starts the journal over.
    void SaveState();
    const Stats& GetStats() const { return stats_; }
    Faults& MutableFaults() { return config_.faults; }
    // At the next poll of each open connection: an s2CStop with this reason, and a close a few
    // polls later (after the client has taken the stop). Returns how many connections it stops.
    int StopConnections(int32_t reason);
    // Forgets every session (the server "restarted" without its sessions).
    void ForgetSessions() { sessions_.clear(); }
    size_t SessionCount() const { return sessions_.size(); }
    // Ends the sessions whose grace time has passed.
    void ExpireSessions();
    int64_t NowMs() const;
    const Limits& GetLimits() const { return config_.limits; }

private:
    struct Session {
        std::string device;
        std::string keyDigest;  // TokenDigest of the hello's session key; empty: never resumed
        int conn = 0;           // the connection on it, 0 while it has none
        int64_t closedAt = 0;   // when it lost its connection
        int32_t lastClientSeq = 0;
        int32_t nextSeq = 0;
        bool validated = false;
        std::string token;
        std::deque<std::pair<int32_t, std::string>> sent;  // numbered packets, for a proof's resend
        size_t sentBytes = 0;
        int32_t proven = 0;  // the highest number the client's proofs named
    };
    struct Pending {
        int polls = 0;
        std::string bytes;
        bool raw = false;
    };
    struct Conn {
        int session = 0;
        std::deque<Pending> held;  // delayed or reordered frames
        int requests = 0;
        bool closed = false;
        int32_t stopReason = -1;  // >= 0: stop at the next poll
        int closeIn = 0;          // >0: polls left before the close that follows a stop
    };

    uint32_t Draw();
    bool Chance(int perMille);
    Session* SessionOf(int conn);
    Session& NewSession(int conn, const NVesper::wire::Hello& hello);
    void Detach(int conn);
    // The server ends a connection (a fault or a stop): nothing more goes out on it.
    void CloseConn(int conn, Conn& c, Connection& link);
    void ForgetIfDue();
    void Handle(int conn, Connection& link, Session& s, pelmobile::CsPkg& in);
    // Numbers (unless seq is 0), packs and sends one packet through the faults.
    void Reply(int conn, Connection& link, Session& s, pelmobile::CsPkg& out, bool numbered = true);
    void Error(int conn, Connection& link, Session& s, int32_t op, int32_t err);
    void Notify(int conn, Connection& link, Session& s, int32_t code, int32_t arg1 = 0, bool numbered = true);
    void Emit(int conn, Connection& link, const std::string& bytes);
    void InjectMalformed(Connection& link);
    std::string Pack(const pelmobile::CsPkg& pkg) const;
    // Makes a change lasting before it is answered: its entry is appended to the journal (the
    // whole file is written when that fails), and past the bound the journal is folded in.
    template <typename T>
    void Keep(const T& item);
    bool AppendJournal(const std::string& line);
    static std::string NewJournalId();
    void Trace(const char* format, ...);

    Config config_;
    ServerState state_;
    std::string loadError_;
    std::map<int, Session> sessions_;  // by session number
    int nextSession_ = 1;
    std::map<int, Conn> conns_;
    Stats stats_;
    uint64_t rng_;
    size_t malformedTurn_ = 0;
    bool farFuturePending_ = false;
    bool forgetPending_ = false;
    int journalFd_ = -1;
    size_t journalBytes_ = 0;
};

}  // namespace gameserver
