/*
 * Turns a hello into a payload and back, and cuts a byte stream into length-prefixed frames.
 * AppendFrame adds the prefix that EncodeHello leaves out. FrameReader keeps its place between
 * calls: the caller asks Want, fills Space, then calls Commit, which moves from the head to the
 * body and goes on answering Frame until TakeFrame or Reset clears the way for the next one.
 */
#include "sdk/VesperWire.h"

#include <cstring>
#include <utility>

namespace NVesper::wire {

void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back((unsigned char)(v >> 24));
    out.push_back((unsigned char)(v >> 16));
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)v);
}

uint32_t GetU32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

void AppendFrame(std::vector<unsigned char>& out, const void* data, size_t size) {
    PutU32(out, (uint32_t)size);
    const auto* p = static_cast<const unsigned char*>(data);
    if (size) out.insert(out.end(), p, p + size);
}

namespace {
void putText(std::vector<unsigned char>& out, const std::string& text) {
    // Longer text is cut to 65535 bytes, so the two length bytes agree with what follows them.
    size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
    out.push_back((unsigned char)(n >> 8));
    out.push_back((unsigned char)n);
    out.insert(out.end(), text.begin(), text.begin() + (std::ptrdiff_t)n);
}

bool getText(const unsigned char* data, size_t size, size_t* at, std::string* text) {
    // The subtraction cannot wrap: DecodeHello starts at offset 5 after checking the size, and the
    // offset moves only past bytes already checked.
    if (size - *at < 2) return false;
    size_t n = (size_t)data[*at] << 8 | data[*at + 1];
    *at += 2;
    if (size - *at < n) return false;
    text->assign(reinterpret_cast<const char*>(data + *at), n);
    *at += n;
    return true;
}
}  // namespace

std::vector<unsigned char> EncodeHello(const Hello& hello) {
    std::vector<unsigned char> out;
    PutU32(out, hello.version);
    out.push_back(hello.reconnect ? 1 : 0);
    putText(out, hello.appId);
    putText(out, hello.deviceId);
    if (!hello.sessionKey.empty()) putText(out, hello.sessionKey);
    return out;
}

bool DecodeHello(const unsigned char* data, size_t size, Hello* hello) {
    if (!data || size < 5) return false;
    // Fields are read into a local, so the caller's hello stays as it was when a later check
    // fails.
    Hello h;
    h.version = GetU32(data);
    if (data[4] > 1) return false;
    h.reconnect = data[4] == 1;
    size_t at = 5;
    if (!getText(data, size, &at, &h.appId) || !getText(data, size, &at, &h.deviceId)) return false;
    // The key is optional; when it is there it is not empty (no key is written as none).
    if (at != size && (!getText(data, size, &at, &h.sessionKey) || h.sessionKey.empty())) return false;
    if (at != size) return false;
    *hello = std::move(h);
    return true;
}

size_t FrameReader::Want() const {
    if (refused_ || ready_) return 0;
    if (!inBody_) return sizeof head_ - headGot_;
    return body_.size() - bodyGot_;
}

unsigned char* FrameReader::Space() { return inBody_ ? body_.data() + bodyGot_ : head_ + headGot_; }

FrameReader::Result FrameReader::Commit(size_t n) {
    if (refused_) return TooLong;
    if (ready_) return Frame;
    // A count above what was asked for would move the offsets past the head or the body.
    if (n > Want()) n = Want();
    if (!inBody_) {
        headGot_ += n;
        if (headGot_ < sizeof head_) return NeedMore;
        uint32_t len = GetU32(head_);
        if (len > max_) {
            refused_ = len;  // above the limit, so never 0
            return TooLong;
        }
        body_.assign(len, 0);
        bodyGot_ = 0;
        inBody_ = true;
    } else {
        bodyGot_ += n;
    }
    // A frame of length 0 has an empty body, so it is ready as soon as its fourth length byte is
    // committed.
    if (bodyGot_ < body_.size()) return NeedMore;
    ready_ = true;
    return Frame;
}

std::vector<unsigned char> FrameReader::TakeFrame() {
    std::vector<unsigned char> out;
    if (!ready_) return out;
    out = std::move(body_);
    body_.clear();
    headGot_ = 0;
    bodyGot_ = 0;
    inBody_ = false;
    ready_ = false;
    return out;
}

void FrameReader::Reset() {
    headGot_ = 0;
    bodyGot_ = 0;
    inBody_ = false;
    ready_ = false;
    refused_ = 0;
    body_.clear();
}

}  // namespace NVesper::wire
