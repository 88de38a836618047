#pragma once
// The connector's wire, shared by both ends (the connector and whatever plays the server).
//
// Each frame is a 4-byte big-endian length and that many bytes. The first frame a client sends on
// a connection is the hello; the server answers it with a bare 4-byte big-endian result code
// (0 accept, 16 refuse, 103 try another endpoint) and, after 0, frames flow both ways. A length
// above kMaxFrame is refused before anything is allocated for it.
//
// Hello payload (big-endian): u32 version (kHelloVersion), u8 mode (0 connect, 1 reconnect: the
// client asks to resume its session), u16 length and the application id text, u16 length and the
// device id text (upper-case hexadecimal), and optionally u16 length and the session key text (the
// secret a connect chose and its reconnects repeat: the server resumes a session only for it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NVesper::wire {

constexpr size_t kMaxFrame = 51200;
constexpr uint32_t kHelloVersion = 1;
constexpr int32_t kAnswerAccept = 0;
constexpr int32_t kAnswerRefuse = 16;
constexpr int32_t kAnswerOtherEndpoint = 103;

struct Hello {
    uint32_t version = kHelloVersion;
    bool reconnect = false;
    std::string appId;
    std::string deviceId;
    std::string sessionKey;
};

void PutU32(std::vector<unsigned char>& out, uint32_t v);
uint32_t GetU32(const unsigned char* p);

// Appends one frame (length prefix and payload); the caller keeps size within kMaxFrame.
void AppendFrame(std::vector<unsigned char>& out, const void* data, size_t size);
std::vector<unsigned char> EncodeHello(const Hello& hello);
// False for a payload that is not exactly one hello (short, long, or texts over their lengths).
bool DecodeHello(const unsigned char* data, size_t size, Hello* hello);

// Reads frames from a byte stream a piece at a time, asking only for the bytes it still needs:
// first the 4 length bytes, then exactly the payload, whose buffer is sized once the length has
// been checked. Use: read up to Want() bytes into Space(), then Commit(n).
class FrameReader {
public:
    enum Result { NeedMore, Frame, TooLong };

    explicit FrameReader(size_t maxFrame = kMaxFrame) : max_(maxFrame) {}

    size_t Want() const;
    unsigned char* Space();
    // Frame: a whole frame is ready (TakeFrame). TooLong: the length prefix is above the limit;
    // the reader stays refused until Reset.
    Result Commit(size_t n);
    std::vector<unsigned char> TakeFrame();
    // The declared length of the refused frame.
    uint32_t RefusedLength() const { return refused_; }
    // Between frames (nothing of a frame read yet).
    bool Idle() const { return headGot_ == 0 && !inBody_; }
    void Reset();

private:
    size_t max_;
    unsigned char head_[4] = {};
    size_t headGot_ = 0;
    bool inBody_ = false;
    bool ready_ = false;
    std::vector<unsigned char> body_;
    size_t bodyGot_ = 0;
    uint32_t refused_ = 0;
};

}  // namespace NVesper::wire
