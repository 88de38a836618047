#pragma once
// The maker group's connector SDK, our stand-in: one SDK object, connectors to a game server, and
// the observer interface through which a connector reports.
//
// A connector is made for one endpoint text "tcp://" host ":" port and keeps it. Each connect or
// reconnect opens a fresh connection to it and sends the hello (sdk/VesperWire.h); the server's
// answer, and later a break of the connection, reach the observer as callbacks. The transport is
// TCP with non-blocking sockets (the host must be a numeric IPv4 address or "localhost": nothing
// is resolved), unless a memory peer is attached to the endpoint's address (sdk/VesperMemory.h),
// which then plays the far end inside the process.
//
// Nothing happens on a thread of its own: every connector's sockets are polled, and its callbacks
// run, only inside Nubin_UpdateUIThread (sdk/Nubin.h), on the thread that calls it. The calls
// themselves never call the observer.
//
// Codes reported to the observer: 0 connected; 16 the server refused the hello; 103 the server
// sent the client to another endpoint; 1 the server answered the hello with a code of its own
// (any answer but 0, 16 and 103: a plain failure of the connect); 3 nobody answered the connect or reconnect within its
// time (also: the address cannot be reached, or the connection closed before the answer);
// OnConnectorErrorProc(2) an open connection broke (the server closed it, or sent a frame over
// 51200 bytes, which is refused unread). After each of these the stop-reason query is valid until
// the next connect.
//
// Main thread only, except the stand-in's controls at the end, which are safe from any thread.
#include <cstdint>
#include <memory>
#include <string>

namespace NVesper {

enum VesperCode : int {
    kVesperOk = 0,
    kVesperConnectFailed = 1,
    kVesperLinkBroken = 2,
    kVesperNoAnswer = 3,
    kVesperRefused = 16,
    kVesperOtherEndpoint = 103,
    kVesperIgnorable = 124,  // defined by the SDK; this stand-in never reports it
    // Results of calls only.
    kVesperNoData = 200,          // Read: no whole frame waiting
    kVesperNotConnected = 201,    // Write on a connection that is not open
    kVesperBadArgument = 202,     // a null pointer, a length out of range
    kVesperNotInitialised = 203,  // Connect before Initialize or without an observer
    kVesperBufferTooSmall = 204,  // Read: the next frame is longer than the buffer (it stays)
    kVesperBusy = 205,            // Write: too many bytes still unsent
    kVesperNoStopReason = 206,    // GetStopReason before any stop
};

// What OnConnectProc receives with its code.
struct LoginInfo {
    char endpoint[64];  // the connector's endpoint text
    int resumed;        // 1 when the hello asked to resume the session
};

class IVesperServiceObserver {
public:
    virtual ~IVesperServiceObserver() = default;
};

class IVesperConnectorObserver : public IVesperServiceObserver {
public:
    ~IVesperConnectorObserver() override = default;
    virtual void OnConnectProc(int code, const LoginInfo* info) = 0;
    virtual void OnReconnectProc(int code) = 0;
    virtual void OnDisconnectProc(int code) = 0;
    // Frames are waiting to be read.
    virtual void OnDataRecvedProc(int code) = 0;
    virtual void OnConnectorErrorProc(int code) = 0;
    virtual void OnRouteChangedProc(int64_t route) = 0;
    virtual void OnUdpDataRecvedProc(int code) = 0;
};

// Stop kinds of GetStopReason.
enum StopKind : int { kStopConnect = 1, kStopReconnect = 2, kStopLink = 3 };

class IVesperConnector {
public:
    // The one observer (a second call replaces it).
    virtual int AddObserver(IVesperConnectorObserver* observer) = 0;
    // Removes the observer and drops its queued callbacks.
    virtual int RemoveObserver(IVesperConnectorObserver* observer) = 0;
    // The first two values are recorded only. appId and deviceIdHex go into every hello.
    virtual int Initialize(int kind, int flags, const char* appId, const char* deviceIdHex, const void* extra) = 0;
    // Recorded only.
    virtual int SetOption(int option, int value, const void* data) = 0;
    // Closes any connection and opens a fresh one; the server has waitSeconds (clock seam) to
    // answer the hello. 0: started, the outcome comes as OnConnectProc (OnReconnectProc).
    virtual int Connect(int waitSeconds) = 0;
    virtual int Reconnect(int waitSeconds) = 0;
    // One whole frame per call. length: in the buffer's size, out the frame's size.
    virtual int Read(void* buffer, int* length) = 0;
    // Takes one frame of 0 to 51200 bytes on an open connection; it leaves at the next poll.
    virtual int Write(const void* data, int length) = 0;
    // Closes the connection without a report; its queued callbacks and unread frames are dropped.
    // After a stop the frames read before it stay readable until the next connect.
    virtual int Disconnect() = 0;
    // result: the code reported; kind: a StopKind; detail: what the server gave as the reason
    // (0 when it gave none; always 0 over TCP).
    virtual int GetStopReason(int* result, int* kind, int* detail) = 0;
    virtual const char* Endpoint() const = 0;

protected:
    virtual ~IVesperConnector() = default;
};

class IVesper {
public:
    using AccountCallback = void (*)(int request, int result);

    static IVesper* GetInstance();

    // A connector for endpoint, owned by the SDK object for the process's life; none for a text
    // that is not "tcp://" host ":" port (port 1 to 65535). kind and mask are recorded only.
    virtual IVesperConnector* CreateConnector(int kind, uint32_t mask, const char* endpoint, const void* extra) = 0;
    // The account service: the callback is queued with (request, 0).
    virtual int CallAccountService(int request, AccountCallback callback) = 0;

protected:
    virtual ~IVesper() = default;
};

// ---- the stand-in's controls (tests and the host) ------------------------------------------------

// What the calls were given, for tests.
struct VesperCalls {
    int connectorsCreated = 0;
    int createKind = 0;
    uint32_t createMask = 0;
    std::string createEndpoint;
    int initKind = 0, initFlags = 0;
    std::string appId, deviceIdHex;
    int option = 0, optionValue = 0;
    std::string accountRequests;  // "5,0," for two calls
    int connects = 0, reconnects = 0, disconnects = 0;
};
VesperCalls GetVesperCalls();
// Makes the next connector creations fail (none returned) while on.
void SetRefuseConnectors(bool refuse);
// Lockstep with a server that ends its answer to each frame (and to the hello) with an empty frame:
// a TCP connection opened from now on waits, inside its poll, until those marks have come (at most
// millis of real time per poll); the marks never reach the game. 0 (the default): no waiting.
void SetLockstepWait(int millis);
// Destroys every connector and clears the records; no connector may be in use.
void ResetVesper();

}  // namespace NVesper
