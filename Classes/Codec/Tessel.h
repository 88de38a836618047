// The record runtime: write and read cursors over caller memory, the field skipper, the error
// texts, the text printers and the date, time and address helpers. Everything here returns 0 or a
// negative code of TesselError; nothing throws, logs or allocates.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace kiln9_tessel {

typedef uint32_t tessel_ip_t;
typedef uint32_t tessel_time_t;      // hour (int16, low half), minute (byte 2), second (byte 3)
typedef uint32_t tessel_date_t;      // year (int16, low half), month (byte 2), day (byte 3)
typedef uint64_t tessel_datetime_t;  // date in the low 32 bits, time in the high 32 bits

class TesselError {
public:
    enum ErrorType {
        ERR_NONE = 0,
        ERR_NO_SPACE = -1,
        ERR_NO_DATA = -2,
        ERR_STR_TOO_LONG = -3,
        ERR_STR_TOO_SHORT = -4,
        ERR_STR_SIZE_MISMATCH = -5,
        ERR_MINUS_REFER = -6,
        ERR_REFER_TOO_BIG = -7,
        ERR_NULL_POINTER = -8,
        ERR_CUTVER_TOO_SMALL = -9,
        ERR_CUTVER_NOT_COVER = -10,
        ERR_INET_NTOA = -11,
        ERR_BAD_IP = -12,
        ERR_BAD_TIME = -13,
        ERR_BAD_DATE = -14,
        ERR_BAD_DATETIME = -15,
        ERR_LOCALTIME = -16,
        ERR_HEX_ODD = -17,
        ERR_HEX_DIGIT = -18,
        ERR_NULL_PARAM = -19,
        ERR_CUTVER_RANGE = -20,
        ERR_STR_VALUE_RANGE = -21,
        ERR_OPEN_READ = -22,
        ERR_OPEN_WRITE = -23,
        ERR_READ_FILE = -24,
        ERR_WRITE_FILE = -25,
        ERR_ALLOC = -26,
        ERR_XML_PARSE = -27,
        ERR_XML_ROOT = -28,
        ERR_PARSE_NUMBER = -29,
        ERR_NO_MACRO = -30,
        ERR_NOT_IMPLEMENTED = -31,
        ERR_BAD_MAGIC = -32,
        ERR_BAD_SELECTOR = -33,
        ERR_LENGTH_MISMATCH = -34,
        ERR_UNKNOWN_TYPE = -35,
        ERR_REQUIRED_LOST = -36,
        ERR_NULL_ARRAY = -37,
        ERR_NULL_RPC_CLIENT = -200,
        ERR_RPC_NOT_IMPLEMENTED = -201,
        ERR_NULL_CLOSURE = -202,
        ERR_UNKNOWN_RPC = -203,
    };
    static const char* getErrorString(ErrorType code);
    static const char* getErrorString(int code) { return getErrorString(static_cast<ErrorType>(code)); }
};

// Wire types of a tag (tag = id * 16 + wire type).
enum TesselWireType : uint32_t {
    WIRE_VARINT = 0,
    WIRE_1 = 1,
    WIRE_2 = 2,
    WIRE_4 = 3,
    WIRE_8 = 4,
    WIRE_LENGTH = 5,
};

constexpr uint8_t kMagicVarint = 0xAA;
constexpr uint8_t kMagicFixed = 0x99;
constexpr size_t kHeaderSize = 5;

// Write cursor over memory the caller owns. Every write checks the room first and fails with -1,
// leaving the position where it was.
class TesselWriteBuf {
public:
    TesselWriteBuf() = default;
    TesselWriteBuf(void* start, uint64_t capacity, uint64_t position = 0)
        : m_start(static_cast<uint8_t*>(start)), m_pos(position), m_cap(capacity) {}

    uint8_t* getStart() const { return m_start; }
    uint64_t getPosition() const { return m_pos; }
    uint64_t getCapacity() const { return m_cap; }
    uint64_t getRoom() const { return m_pos < m_cap ? m_cap - m_pos : 0; }
    void setPosition(uint64_t p) { m_pos = p; }
    uint8_t* cur() const { return m_start + m_pos; }
    void advance(uint64_t n) { m_pos += n; }

    int writeByte(uint8_t b) {
        if (getRoom() < 1) return TesselError::ERR_NO_SPACE;
        m_start[m_pos++] = b;
        return 0;
    }
    int writeBytes(const void* p, uint64_t n) {
        if (getRoom() < n) return TesselError::ERR_NO_SPACE;
        if (n) std::memcpy(m_start + m_pos, p, n);
        m_pos += n;
        return 0;
    }
    int writeVarint(uint64_t v) {
        if (getRoom() >= 10) {
            m_pos += putVarint(m_start + m_pos, v);
            return 0;
        }
        if (getRoom() < varintSize(v)) return TesselError::ERR_NO_SPACE;
        m_pos += putVarint(m_start + m_pos, v);
        return 0;
    }
    int writeBE16(uint16_t v) {
        if (getRoom() < 2) return TesselError::ERR_NO_SPACE;
        put16(m_start + m_pos, v);
        m_pos += 2;
        return 0;
    }
    int writeBE32(uint32_t v) {
        if (getRoom() < 4) return TesselError::ERR_NO_SPACE;
        put32(m_start + m_pos, v);
        m_pos += 4;
        return 0;
    }
    int writeBE64(uint64_t v) {
        if (getRoom() < 8) return TesselError::ERR_NO_SPACE;
        put64(m_start + m_pos, v);
        m_pos += 8;
        return 0;
    }
    // Reserves 4 bytes for a big-endian length filled in later with fillLength.
    int reserveLength(uint64_t& at) {
        if (getRoom() < 4) return TesselError::ERR_NO_SPACE;
        at = m_pos;
        m_pos += 4;
        return 0;
    }
    void fillLength(uint64_t at) { put32(m_start + at, static_cast<uint32_t>(m_pos - at - 4)); }

    // Formats into the remaining room; the text and its NUL must fit. The NUL is not counted.
    int textize(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    static inline uint32_t varintSize(uint64_t v) {
        uint32_t n = 1;
        while (v >= 0x80) {
            v >>= 7;
            ++n;
        }
        return n;
    }
    static inline __attribute__((always_inline)) uint32_t putVarint(uint8_t* p, uint64_t v) {
        if (v < 0x80) {
            p[0] = static_cast<uint8_t>(v);
            return 1;
        }
        if (v < 0x4000) {
            p[0] = static_cast<uint8_t>(v | 0x80);
            p[1] = static_cast<uint8_t>(v >> 7);
            return 2;
        }
        uint32_t n = 0;
        while (v >= 0x80) {
            p[n++] = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        p[n++] = static_cast<uint8_t>(v);
        return n;
    }
    // The same bytes as putVarint, written eight at a time: p needs room for eight bytes (or
    // for the varint, when it is longer).
    static inline __attribute__((always_inline)) uint32_t putVarintWide(uint8_t* p, uint64_t v) {
        if (v < 0x80) {
            p[0] = static_cast<uint8_t>(v);
            return 1;
        }
        if (v >= (uint64_t(1) << 56) || std::endian::native != std::endian::little) return putVarint(p, v);
        // By the count of leading zero bits (8 to 56 here): the bytes, and the high bits of all but
        // the last one.
        struct Shape {
            uint8_t bytes[64];
            uint64_t more[9];
            constexpr Shape() : bytes{}, more{} {
                for (int z = 0; z < 64; ++z) bytes[z] = uint8_t((64 - z + 6) / 7);
                for (int n = 1; n <= 8; ++n) more[n] = 0x8080808080808080ull & ((uint64_t(1) << (8 * (n - 1))) - 1);
            }
        };
        static constexpr Shape kShape;
        const uint32_t n = kShape.bytes[__builtin_clzll(v)];
        uint64_t x = (v & 0x7Fu) | ((v << 1) & 0x7F00u) | ((v << 2) & 0x7F0000u) | ((v << 3) & 0x7F000000u) |
                     ((v << 4) & 0x7F00000000ull) | ((v << 5) & 0x7F0000000000ull) | ((v << 6) & 0x7F000000000000ull) |
                     ((v << 7) & 0x7F00000000000000ull);
        x |= kShape.more[n];
        std::memcpy(p, &x, 8);
        return n;
    }
    static inline void put16(uint8_t* p, uint16_t v) {
        v = __builtin_bswap16(v);
        std::memcpy(p, &v, 2);
    }
    static inline void put32(uint8_t* p, uint32_t v) {
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }
    static inline void put64(uint8_t* p, uint64_t v) {
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
    }

private:
    uint8_t* m_start = nullptr;
    uint64_t m_pos = 0;
    uint64_t m_cap = 0;
};

// Read cursor: start, position and length (end of readable data). Every read checks that its
// bytes are there and fails with -2 otherwise.
class TesselReadBuf {
public:
    TesselReadBuf() = default;
    TesselReadBuf(const void* start, uint64_t length, uint64_t position = 0)
        : m_start(static_cast<const uint8_t*>(start)), m_pos(position), m_len(length) {}

    const uint8_t* getStart() const { return m_start; }
    uint64_t getPosition() const { return m_pos; }
    uint64_t getLength() const { return m_len; }
    uint64_t getRemain() const { return m_pos < m_len ? m_len - m_pos : 0; }
    void setPosition(uint64_t p) { m_pos = p; }
    void setLength(uint64_t l) { m_len = l; }
    const uint8_t* cur() const { return m_start + m_pos; }
    void advance(uint64_t n) { m_pos += n; }

    int readByte(uint8_t& b) {
        if (getRemain() < 1) return TesselError::ERR_NO_DATA;
        b = m_start[m_pos++];
        return 0;
    }
    int readBytes(void* p, uint64_t n) {
        if (getRemain() < n) return TesselError::ERR_NO_DATA;
        if (n) std::memcpy(p, m_start + m_pos, n);
        m_pos += n;
        return 0;
    }
    int readBE16(uint16_t& v) {
        if (getRemain() < 2) return TesselError::ERR_NO_DATA;
        std::memcpy(&v, m_start + m_pos, 2);
        v = __builtin_bswap16(v);
        m_pos += 2;
        return 0;
    }
    int readBE32(uint32_t& v) {
        if (getRemain() < 4) return TesselError::ERR_NO_DATA;
        std::memcpy(&v, m_start + m_pos, 4);
        v = __builtin_bswap32(v);
        m_pos += 4;
        return 0;
    }
    int readBE64(uint64_t& v) {
        if (getRemain() < 8) return TesselError::ERR_NO_DATA;
        std::memcpy(&v, m_start + m_pos, 8);
        v = __builtin_bswap64(v);
        m_pos += 8;
        return 0;
    }
    // A varint of at most Bits bits: -2 when the data ends inside it or a group does not fit.
    template <unsigned Bits>
    int readVarint(uint64_t& out) {
        const uint8_t* p = m_start + m_pos;
        uint64_t remain = getRemain();
        // Fast path for the one-byte case.
        if (remain && p[0] < 0x80) {
            out = p[0];
            m_pos += 1;
            return 0;
        }
        uint64_t v = 0;
        constexpr unsigned kMaxBytes = (Bits + 6) / 7;
        for (unsigned i = 0; i < kMaxBytes; ++i) {
            if (i >= remain) return TesselError::ERR_NO_DATA;
            uint64_t b = p[i];
            unsigned shift = 7 * i;
            uint64_t group = b & 0x7F;
            if (shift + 7 > Bits && (group >> (Bits - shift)) != 0) return TesselError::ERR_NO_DATA;
            v |= group << shift;
            if (b < 0x80) {
                out = v;
                m_pos += i + 1;
                return 0;
            }
        }
        return TesselError::ERR_NO_DATA;
    }
    int readVarint32(uint32_t& out) {
        uint64_t v;
        int rc = readVarint<32>(v);
        if (rc == 0) out = static_cast<uint32_t>(v);
        return rc;
    }

    // Upper-case hex of the unread bytes and a NUL; the cursor does not move.
    int toHexStr(char* buf, uint64_t size, uint64_t* used) const;
    // Decodes hex text into the bytes from the position on; the length becomes position + bytes.
    int fromHexStr(const char* hex, uint64_t len, uint64_t* used);

private:
    const uint8_t* m_start = nullptr;
    uint64_t m_pos = 0;
    uint64_t m_len = 0;
};

class TesselTLVUtil {
public:
    // Moves the cursor past one value of the wire type.
    static int skipUnknownFields(TesselReadBuf& buf, uint32_t wireType);
};

// The structure of a packed date: year, then month and day.
struct TesselDate {
    int16_t nYear;
    uint8_t bMon;
    uint8_t bDay;

    static bool isValid(const TesselDate& d);
    bool isValid() const { return isValid(*this); }
};

struct TesselTime {
    int16_t nHour;
    uint8_t bMin;
    uint8_t bSec;

    static bool isValid(const TesselTime& t);
};

class TesselTypeUtil {
public:
    static TesselDate toDate(tessel_date_t v) {
        return TesselDate{static_cast<int16_t>(v & 0xFFFF), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    }
    static tessel_date_t fromDate(const TesselDate& d) {
        return static_cast<uint16_t>(d.nYear) | (uint32_t(d.bMon) << 16) | (uint32_t(d.bDay) << 24);
    }
    static TesselTime toTime(tessel_time_t v) {
        return TesselTime{static_cast<int16_t>(v & 0xFFFF), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    }
    static tessel_time_t fromTime(const TesselTime& t) {
        return static_cast<uint16_t>(t.nHour) | (uint32_t(t.bMin) << 16) | (uint32_t(t.bSec) << 24);
    }
    static tessel_datetime_t makeDateTime(tessel_date_t d, tessel_time_t t) {
        return uint64_t(d) | (uint64_t(t) << 32);
    }
    static tessel_date_t dateOf(tessel_datetime_t dt) { return static_cast<uint32_t>(dt); }
    static tessel_time_t timeOf(tessel_datetime_t dt) { return static_cast<uint32_t>(dt >> 32); }

    static int tesselIp2Str(char* buf, uint64_t size, tessel_ip_t ip);
    static int tesselIp2Str(TesselWriteBuf& buf, tessel_ip_t ip);
    static int str2TesselIP(tessel_ip_t& out, const char* text);
    static int str2TesselTime(tessel_time_t& out, const char* text);
    static int str2TesselDate(tessel_date_t& out, const char* text);
    static int str2TesselDateTime(tessel_datetime_t& out, const char* text);
    static int UTC2TesselDateTime(tessel_datetime_t& out, time_t seconds);
    static int tesselDateTime2UTC(time_t& out, tessel_datetime_t dt);
    static int compareTesselTime(tessel_time_t a, tessel_time_t b);
    static int compareTesselDate(tessel_date_t a, tessel_date_t b);
    static int compareTesselDateTime(tessel_datetime_t a, tessel_datetime_t b);
    static size_t wstrlen(const uint16_t* text);
};

// The text printers behind visualize. Names are passed with their brackets ("[iSid]").
class TesselBufUtil {
public:
    static int printIndent(TesselWriteBuf& buf, int indent);
    static int printSeparator(TesselWriteBuf& buf, char sep);
    static int printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    static int printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                             const char* fmt, ...) __attribute__((format(printf, 6, 7)));
    static int printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, bool withSep);
    static int printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index, bool withSep);
    static int printArray(TesselWriteBuf& buf, int indent, const char* name, long long count);
    static int printString(TesselWriteBuf& buf, int indent, char sep, const char* name, const char* text);
    static int printString(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                           const char* text);
    static int printWString(TesselWriteBuf& buf, int indent, char sep, const char* name, const uint16_t* text);
    static int printWString(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                            const uint16_t* text);
    static int printTesselIP(TesselWriteBuf& buf, int indent, char sep, const char* name, tessel_ip_t ip);
    static int printTesselIP(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                             tessel_ip_t ip);
    static int printTesselTime(TesselWriteBuf& buf, int indent, char sep, const char* name, tessel_time_t t);
    static int printTesselTime(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                               tessel_time_t t);
    static int printTesselDate(TesselWriteBuf& buf, int indent, char sep, const char* name, tessel_date_t d);
    static int printTesselDate(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                               tessel_date_t d);
    static int printTesselDateTime(TesselWriteBuf& buf, int indent, char sep, const char* name, tessel_datetime_t dt);
    static int printTesselDateTime(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                   tessel_datetime_t dt);
    static int printMultiStr(TesselWriteBuf& buf, const char* text, int count);

    // One level deeper; a negative indent stays as it is.
    static int deeper(int indent) { return indent < 0 ? indent : indent + 1; }
};

}  // namespace kiln9_tessel
