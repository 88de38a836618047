/*
 * Turns wire buffers into text and back: hex dumps, skipping of fields by wire type, conversion of
 * packed dates, times and addresses, and labelled printing for debugging. Conversions from text or
 * a clock value pass through struct tm and fromTm, which packs and range-checks them before the
 * caller's output is touched. Printers work in stages on one TesselWriteBuf: indent, label, value,
 * separator. The buffer's position is the only state the stages share, and the first non-zero code
 * stops the chain. A printer that fails midway leaves the position after the stages already
 * written, so a caller wanting all or nothing must save and restore it.
 */
#include "Codec/Tessel.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdarg>
#include <cstdio>

namespace kiln9_tessel {

// Negated codes index the first table and codes from -200 down index the second, so the order of
// the texts must follow the enum. For example, -17 picks kTexts[17], the odd hex length text, and
// -202 picks kRpcTexts[2]. Positive values count as success.
const char* TesselError::getErrorString(ErrorType code) {
    static const char* const kTexts[] = {
        "no error",
        "available free space in buffer is not enough",
        "available data in buffer is not enough",
        "string length surpass defined size",
        "string length smaller than min string length",
        "string sizeinfo inconsistent with real length",
        "reffer value can not be minus",
        "reffer value bigger than count or size",
        "pointer-type argument is NULL",
        "cut-version is smaller than base-version",
        "cut-version not covers entry refered by versionindicator",
        "inet_ntoa failed when parse tessel_ip_t",
        "value variable of tessel_ip_t is invalid",
        "value variable of tessel_time_t is invalid",
        "value variable of tessel_date_t is invalid",
        "value variable of tessel_datetime_t is invalid",
        "function 'localtime' or 'localtime_r' failed",
        "invalid hex-string length, must be an even number",
        "invalid hex-string format, each character must be a hex-digit",
        "NULL pointer as parameter",
        "cutVer from net-msg not in [BASEVERSION, CURRVERSION]",
        "string-formated value underflow or overflow",
        "failed to open file with read-mode",
        "failed to open file with write-mode",
        "failed to read data from file",
        "failed to write data into file",
        "failed to allocate heap memory",
        "failed to parse XML-formated data",
        "XML root-node is NOT what expected",
        "failed to parse integer or float from string",
        "specified macro name has NOT been defined",
        "function has NOT been implemented by derived class",
        "bad tlv encode magic",
        "invalid selector",
        "unmatched length",
        "unknown type id",
        "at least 1 required field been lost",
        "null array shouldn't be packed",
    };
    static const char* const kRpcTexts[] = {
        "null rpc client",
        "rpc method not been implemented yet",
        "null closure in servant",
        "unknown rpc method ",
    };
    int c = static_cast<int>(code);
    if (c >= 0) return kTexts[0];
    // The bounds here and on the next test are the last index of each table. Adding a text means
    // moving the bound with it, or the new code falls through to "unknown error".
    if (c >= -37) return kTexts[-c];
    if (c <= -200 && c >= -203) return kRpcTexts[-200 - c];
    return "unknown error";
}

int TesselWriteBuf::textize(const char* fmt, ...) {
    uint64_t room = getRoom();
    if (!m_start || room == 0) return TesselError::ERR_NO_SPACE;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(reinterpret_cast<char*>(m_start + m_pos), room, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have, without its NUL, even when it cuts
    // the text. With a room of 5, "abcd" gives 4 and fits, while "abcde" gives 5 and is refused.
    if (n < 0 || static_cast<uint64_t>(n) + 1 > room) {
        // The text and its NUL did not fit: keep what was there terminated at the position.
        m_start[m_pos] = 0;
        return TesselError::ERR_NO_SPACE;
    }
    // Stepping over the text but not its NUL lets the next write replace the NUL, so successive
    // calls join into one string.
    m_pos += static_cast<uint64_t>(n);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Hex

int TesselReadBuf::toHexStr(char* buf, uint64_t size, uint64_t* used) const {
    if (!buf) return TesselError::ERR_NULL_PARAM;
    static const char kDigits[] = "0123456789ABCDEF";
    uint64_t n = getRemain();
    // Two digits for each byte plus the NUL: 3 unread bytes need a size of 7. The count stored in
    // used includes that NUL.
    if (size < 2 * n + 1) return TesselError::ERR_NO_SPACE;
    const uint8_t* p = m_start + m_pos;
    for (uint64_t i = 0; i < n; ++i) {
        buf[2 * i] = kDigits[p[i] >> 4];
        buf[2 * i + 1] = kDigits[p[i] & 0x0F];
    }
    buf[2 * n] = 0;
    if (used) *used = 2 * n + 1;
    return 0;
}

// Returns 0 to 15 for a digit of either case. The -1 for other characters lets the decoder test
// both halves of a pair before it combines them.
static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The unread span, up to the current length, is the space available for output, so the length must
// be set to cover the target bytes before the call.
int TesselReadBuf::fromHexStr(const char* hex, uint64_t len, uint64_t* used) {
    if (!hex) return TesselError::ERR_NULL_PARAM;
    if (len % 2 != 0) return TesselError::ERR_HEX_ODD;
    uint64_t room = getRemain();
    // Input beyond the space is left undecoded and the call still succeeds; used tells how far it
    // got. With 8 digits and 3 bytes of room, take is 6 and 3 bytes are written.
    uint64_t take = len / 2 < room ? len : 2 * room;
    // The cursor reads its bytes; the hex decoder writes into that same caller-owned memory.
    uint8_t* out = const_cast<uint8_t*>(m_start) + m_pos;
    for (uint64_t i = 0; i < take; i += 2) {
        int hi = hexValue(hex[i]);
        int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            // Reports the start of the bad pair, not the exact character. Bytes decoded from
            // earlier pairs stay written, but the length is unchanged.
            if (used) *used = i;
            return TesselError::ERR_HEX_DIGIT;
        }
        out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    m_len = m_pos + take / 2;
    if (used) *used = take;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Skipping fields of unknown ids

int TesselTLVUtil::skipUnknownFields(TesselReadBuf& buf, uint32_t wireType) {
    switch (wireType) {
        case WIRE_VARINT: {
            uint64_t v;
            return buf.readVarint<64>(v);
        }
        case WIRE_1:
        case WIRE_2:
        case WIRE_4:
        case WIRE_8: {
            // Indexed by the wire type itself, whose number is not the size: WIRE_4 is 3 and maps
            // to 4 bytes. Slot 0 only fills the place of WIRE_VARINT.
            static const uint64_t kSizes[] = {0, 1, 2, 4, 8};
            uint64_t n = kSizes[wireType];
            if (buf.getRemain() < n) return TesselError::ERR_NO_DATA;
            buf.advance(n);
            return 0;
        }
        case WIRE_LENGTH: {
            uint32_t len;
            // The prefix counts the bytes after itself, matching what fillLength stores. Reading
            // it moves the cursor 4 bytes, so if the body is then too short the cursor stays
            // behind the prefix.
            int rc = buf.readBE32(len);
            if (rc) return rc;
            if (buf.getRemain() < len) return TesselError::ERR_NO_DATA;
            buf.advance(len);
            return 0;
        }
        default: return TesselError::ERR_UNKNOWN_TYPE;
    }
}

// ---------------------------------------------------------------------------------------------
// Dates, times and addresses

bool TesselDate::isValid(const TesselDate& d) {
    if (d.nYear < -9999 || d.nYear > 9999) return false;
    if (d.bMon > 12 || d.bDay > 31) return false;
    switch (d.bMon) {
        case 4:
        case 6:
        case 9:
        case 11: return d.bDay <= 30;
        case 2: {
            int y = d.nYear;
            // Gregorian rule: 2000 is divisible by 400 and allows 29 February, 1900 is not and
            // stops at 28.
            bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            return d.bDay <= (leap ? 29 : 28);
        }
        default: return true;
    }
}

// Hours span -999 to 999, far more than a clock day, so a value accepted here need not be a time
// of day. A leap second of 60 is rejected.
bool TesselTime::isValid(const TesselTime& t) {
    return t.nHour >= -999 && t.nHour <= 999 && t.bMin <= 59 && t.bSec <= 59;
}

// Packs whichever parts have a non-null target. The targets are written even when the result is
// false, which is why callers pass locals and copy them out only on success.
static bool fromTm(const struct tm& tm, tessel_date_t* date, tessel_time_t* time) {
    bool ok = true;
    if (date) {
        int year = tm.tm_year + 1900;
        TesselDate d{static_cast<int16_t>(year), static_cast<uint8_t>(tm.tm_mon + 1), static_cast<uint8_t>(tm.tm_mday)};
        // Ranges are tested on the wide ints because the narrowing casts can wrap into valid
        // values: year 70000 becomes 4464 as an int16. isValid then catches days the month lacks,
        // such as 2023-02-29.
        ok = ok && year >= -9999 && year <= 9999 && tm.tm_mon >= 0 && tm.tm_mday >= 0 && TesselDate::isValid(d);
        *date = TesselTypeUtil::fromDate(d);
    }
    if (time) {
        TesselTime t{static_cast<int16_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min),
                     static_cast<uint8_t>(tm.tm_sec)};
        // The sign tests are needed for the same reason: -200 seconds would wrap to 56 in a uint8
        // and look valid.
        ok = ok && tm.tm_min >= 0 && tm.tm_sec >= 0 && TesselTime::isValid(t);
        *time = TesselTypeUtil::fromTime(t);
    }
    return ok;
}

// The size must be the real capacity of buf, since its last byte is written on success whatever
// the length of the text.
int TesselTypeUtil::tesselIp2Str(char* buf, uint64_t size, tessel_ip_t ip) {
    if (!buf || size == 0) return TesselError::ERR_NO_SPACE;
    struct in_addr a;
    std::memcpy(&a, &ip, 4);
    // Capping at INET_ADDRSTRLEN, enough for the longest dotted address and its NUL, keeps a huge
    // 64-bit size from being cut when it becomes a socklen_t.
    socklen_t n = size > INET_ADDRSTRLEN ? INET_ADDRSTRLEN : static_cast<socklen_t>(size);
    if (!inet_ntop(AF_INET, &a, buf, n)) return TesselError::ERR_NO_SPACE;
    buf[size - 1] = 0;
    return 0;
}

// Formats into a local array first, so the write buffer sees the whole address or, when the room
// is short, keeps its position.
int TesselTypeUtil::tesselIp2Str(TesselWriteBuf& buf, tessel_ip_t ip) {
    char text[INET_ADDRSTRLEN];
    int rc = tesselIp2Str(text, sizeof text, ip);
    if (rc) return rc;
    return buf.textize("%s", text);
}

int TesselTypeUtil::str2TesselIP(tessel_ip_t& out, const char* text) {
    struct in_addr a;
    if (!text || inet_aton(text, &a) == 0) return TesselError::ERR_BAD_IP;
    std::memcpy(&out, &a, 4);
    return 0;
}

int TesselTypeUtil::str2TesselTime(tessel_time_t& out, const char* text) {
    struct tm tm;
    // strptime sets only the fields its format names; clearing the rest keeps indeterminate values
    // out of the struct.
    std::memset(&tm, 0, sizeof tm);
    // %H stops at 23, so this accepts fewer hours than TesselTime::isValid, and a printed
    // "100:00:00" cannot be read back.
    if (!text || !strptime(text, "%H:%M:%S", &tm)) return TesselError::ERR_BAD_TIME;
    tessel_time_t t;
    if (!fromTm(tm, nullptr, &t)) return TesselError::ERR_BAD_TIME;
    out = t;
    return 0;
}

// strptime checks the day only against 31; the check against the month's own length comes from
// fromTm, so "2023-04-31" ends in ERR_BAD_DATE.
int TesselTypeUtil::str2TesselDate(tessel_date_t& out, const char* text) {
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    if (!text || !strptime(text, "%Y-%m-%d", &tm)) return TesselError::ERR_BAD_DATE;
    tessel_date_t d;
    if (!fromTm(tm, &d, nullptr)) return TesselError::ERR_BAD_DATE;
    out = d;
    return 0;
}

int TesselTypeUtil::str2TesselDateTime(tessel_datetime_t& out, const char* text) {
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    if (!text || !strptime(text, "%Y-%m-%d %H:%M:%S", &tm)) return TesselError::ERR_BAD_DATETIME;
    tessel_date_t d;
    tessel_time_t t;
    // One call checks both halves, so a bad date and a bad time give the same code and out keeps
    // its old value.
    if (!fromTm(tm, &d, &t)) return TesselError::ERR_BAD_DATETIME;
    out = makeDateTime(d, t);
    return 0;
}

// The packed result is in the process's local time zone, not UTC, so the same seconds give
// different fields under different zone settings.
int TesselTypeUtil::UTC2TesselDateTime(tessel_datetime_t& out, time_t seconds) {
    struct tm tm;
    if (!localtime_r(&seconds, &tm)) return TesselError::ERR_LOCALTIME;
    tessel_date_t d;
    tessel_time_t t;
    if (!fromTm(tm, &d, &t)) return TesselError::ERR_BAD_DATETIME;
    out = makeDateTime(d, t);
    return 0;
}

int TesselTypeUtil::tesselDateTime2UTC(time_t& out, tessel_datetime_t dt) {
    TesselDate d = toDate(dateOf(dt));
    TesselTime t = toTime(timeOf(dt));
    // mktime would silently normalise bad fields, turning second 75 into second 15 of the next
    // minute, so they are refused first. Hours above 23 do pass and carry over: hour 25 becomes
    // 01:00 on the following day.
    if (!TesselDate::isValid(d) || !TesselTime::isValid(t)) return TesselError::ERR_BAD_DATETIME;
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    // struct tm counts years from 1900 and months from zero, so March 2024 is stored as 124 and 2.
    tm.tm_year = d.nYear - 1900;
    tm.tm_mon = d.bMon - 1;
    tm.tm_mday = d.bDay;
    tm.tm_hour = t.nHour;
    tm.tm_min = t.bMin;
    tm.tm_sec = t.bSec;
    tm.tm_isdst = 0;
    time_t r = mktime(&tm);
    if (r == static_cast<time_t>(-1)) return TesselError::ERR_BAD_DATETIME;
    out = r;
    return 0;
}

// Arguments come in pairs, most significant field first, and the first unequal pair decides. The
// result is exactly -1, 0 or 1.
static int cmp3(int a1, int b1, int a2, int b2, int a3, int b3) {
    if (a1 != b1) return a1 < b1 ? -1 : 1;
    if (a2 != b2) return a2 < b2 ? -1 : 1;
    if (a3 != b3) return a3 < b3 ? -1 : 1;
    return 0;
}

int TesselTypeUtil::compareTesselTime(tessel_time_t a, tessel_time_t b) {
    TesselTime x = toTime(a), y = toTime(b);
    return cmp3(x.nHour, y.nHour, x.bMin, y.bMin, x.bSec, y.bSec);
}

// The packed integers cannot be compared directly, because the day sits in the top byte and the
// year at the bottom: 2023-01-03 would rank above 2024-01-02. Unpacking also restores the sign of
// the year.
int TesselTypeUtil::compareTesselDate(tessel_date_t a, tessel_date_t b) {
    TesselDate x = toDate(a), y = toDate(b);
    return cmp3(x.nYear, y.nYear, x.bMon, y.bMon, x.bDay, y.bDay);
}

int TesselTypeUtil::compareTesselDateTime(tessel_datetime_t a, tessel_datetime_t b) {
    int c = compareTesselDate(dateOf(a), dateOf(b));
    return c ? c : compareTesselTime(timeOf(a), timeOf(b));
}

// Counts 16-bit units before the zero unit, so a surrogate pair counts as two. Null gives 0.
size_t TesselTypeUtil::wstrlen(const uint16_t* text) {
    size_t n = 0;
    if (!text) return 0;
    while (text[n]) ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Text printers

int TesselBufUtil::printIndent(TesselWriteBuf& buf, int indent) {
    for (int i = 0; i < indent; ++i) {
        int rc = buf.writeBytes("    ", 4);
        if (rc) return rc;
    }
    return 0;
}

int TesselBufUtil::printSeparator(TesselWriteBuf& buf, char sep) {
    // Room for the separator and a NUL is required, though only the separator is counted. The next
    // write starts on the NUL.
    if (buf.getRoom() < 2) return TesselError::ERR_NO_SPACE;
    uint8_t* p = buf.cur();
    p[0] = static_cast<uint8_t>(sep);
    p[1] = 0;
    buf.advance(1);
    return 0;
}

// Does the work of textize for printers that are variadic themselves, since their arguments can be
// passed on only as a va_list. The text needs its length plus 2 bytes in all; if just the
// separator fails to fit, the position stays after the text.
static int vprintTail(TesselWriteBuf& buf, char sep, const char* fmt, va_list ap) {
    uint64_t room = buf.getRoom();
    if (room == 0) return TesselError::ERR_NO_SPACE;
    int n = std::vsnprintf(reinterpret_cast<char*>(buf.cur()), room, fmt, ap);
    if (n < 0 || static_cast<uint64_t>(n) + 1 > room) {
        buf.cur()[0] = 0;
        return TesselError::ERR_NO_SPACE;
    }
    buf.advance(static_cast<uint64_t>(n));
    return TesselBufUtil::printSeparator(buf, sep);
}

// With indent 1, a newline separator, name "[iSid]", format "%d" and value 7, the result is four
// spaces, then "[iSid]: 7" and the newline.
int TesselBufUtil::printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, const char* fmt, ...) {
    int rc = printIndent(buf, indent);
    if (rc) return rc;
    if ((rc = buf.textize("%s: ", name))) return rc;
    va_list ap;
    va_start(ap, fmt);
    rc = vprintTail(buf, sep, fmt, ap);
    va_end(ap);
    return rc;
}

// Element form: the index follows the name, so "[aId]" with index 3 is labelled "[aId][3]: ".
int TesselBufUtil::printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                 const char* fmt, ...) {
    int rc = printIndent(buf, indent);
    if (rc) return rc;
    if ((rc = buf.textize("%s[%u]: ", name, index))) return rc;
    va_list ap;
    va_start(ap, fmt);
    rc = vprintTail(buf, sep, fmt, ap);
    va_end(ap);
    return rc;
}

// With withSep the name stands alone on its line, as a heading. Without it the label ends in ": "
// and the caller must add the value and separator, as the wide string, address and date printers
// do.
int TesselBufUtil::printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, bool withSep) {
    int rc = printIndent(buf, indent);
    if (rc) return rc;
    return withSep ? buf.textize("%s%c", name, sep) : buf.textize("%s: ", name);
}

int TesselBufUtil::printVariable(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                 bool withSep) {
    int rc = printIndent(buf, indent);
    if (rc) return rc;
    return withSep ? buf.textize("%s[%u]%c", name, index, sep) : buf.textize("%s[%u]: ", name, index);
}

// Prints the index range rather than the count: 4 elements give "[0 : 3]:". The count is signed,
// so an empty array shows "[0 : -1]:" instead of wrapping. No separator is added.
int TesselBufUtil::printArray(TesselWriteBuf& buf, int indent, const char* name, long long count) {
    int rc = printIndent(buf, indent);
    if (rc) return rc;
    return buf.textize("%s[0 : %lld]:", name, count - 1);
}

// The text goes through "%s" and never serves as the format, so percent signs in it print as they
// are. Null prints as an empty value.
int TesselBufUtil::printString(TesselWriteBuf& buf, int indent, char sep, const char* name, const char* text) {
    return printVariable(buf, indent, sep, name, "%s", text ? text : "");
}

int TesselBufUtil::printString(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                               const char* text) {
    return printVariable(buf, indent, sep, name, index, "%s", text ? text : "");
}

// Prints code units in hex instead of converting them, and a null pointer gives just the
// separator.
static int wstringBody(TesselWriteBuf& buf, char sep, const uint16_t* text) {
    if (text) {
        size_t i = 0;
        for (;; ++i) {
            int rc = buf.textize(" 0x%04x", text[i]);
            if (rc) return rc;
            // Tested after printing, so the terminator is shown too: the units 0x41 and 0 give "
            // 0x0041 0x0000".
            if (text[i] == 0) break;
        }
    }
    return TesselBufUtil::printSeparator(buf, sep);
}

int TesselBufUtil::printWString(TesselWriteBuf& buf, int indent, char sep, const char* name, const uint16_t* text) {
    int rc = printVariable(buf, indent, sep, name, false);
    return rc ? rc : wstringBody(buf, sep, text);
}

int TesselBufUtil::printWString(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                const uint16_t* text) {
    int rc = printVariable(buf, indent, sep, name, index, false);
    return rc ? rc : wstringBody(buf, sep, text);
}

// Shared by the plain and indexed address printers, which differ only in the label they write
// beforehand.
static int ipBody(TesselWriteBuf& buf, char sep, tessel_ip_t ip) {
    int rc = TesselTypeUtil::tesselIp2Str(buf, ip);
    return rc ? rc : TesselBufUtil::printSeparator(buf, sep);
}

int TesselBufUtil::printTesselIP(TesselWriteBuf& buf, int indent, char sep, const char* name, tessel_ip_t ip) {
    int rc = printVariable(buf, indent, sep, name, false);
    return rc ? rc : ipBody(buf, sep, ip);
}

int TesselBufUtil::printTesselIP(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                 tessel_ip_t ip) {
    int rc = printVariable(buf, indent, sep, name, index, false);
    return rc ? rc : ipBody(buf, sep, ip);
}

// The fields are printed without a validity check, so damaged values stay visible. The width of 2
// is a minimum: hour 100 prints in full.
static int timeBody(TesselWriteBuf& buf, tessel_time_t v) {
    TesselTime t = TesselTypeUtil::toTime(v);
    return buf.textize("%02d:%02d:%02d", t.nHour, t.bMin, t.bSec);
}

// The year is padded with spaces, not zeros, so year 987 comes out as " 987-01-02".
static int dateBody(TesselWriteBuf& buf, tessel_date_t v) {
    TesselDate d = TesselTypeUtil::toDate(v);
    return buf.textize("%4d-%02d-%02d", d.nYear, d.bMon, d.bDay);
}

int TesselBufUtil::printTesselTime(TesselWriteBuf& buf, int indent, char sep, const char* name, tessel_time_t t) {
    int rc = printVariable(buf, indent, sep, name, false);
    // The value is written only if the label succeeded, and the separator only if both did; the
    // first error code is the one returned. The date printers below follow the same pattern.
    if (!rc) rc = timeBody(buf, t);
    return rc ? rc : printSeparator(buf, sep);
}

int TesselBufUtil::printTesselTime(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                   tessel_time_t t) {
    int rc = printVariable(buf, indent, sep, name, index, false);
    if (!rc) rc = timeBody(buf, t);
    return rc ? rc : printSeparator(buf, sep);
}

int TesselBufUtil::printTesselDate(TesselWriteBuf& buf, int indent, char sep, const char* name, tessel_date_t d) {
    int rc = printVariable(buf, indent, sep, name, false);
    if (!rc) rc = dateBody(buf, d);
    return rc ? rc : printSeparator(buf, sep);
}

int TesselBufUtil::printTesselDate(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                   tessel_date_t d) {
    int rc = printVariable(buf, indent, sep, name, index, false);
    if (!rc) rc = dateBody(buf, d);
    return rc ? rc : printSeparator(buf, sep);
}

// Joins both halves with a single space, as in "2024-03-05 07:08:09", the layout
// str2TesselDateTime reads.
static int dateTimeBody(TesselWriteBuf& buf, tessel_datetime_t dt) {
    int rc = dateBody(buf, TesselTypeUtil::dateOf(dt));
    if (!rc) rc = buf.textize(" ");
    if (!rc) rc = timeBody(buf, TesselTypeUtil::timeOf(dt));
    return rc;
}

int TesselBufUtil::printTesselDateTime(TesselWriteBuf& buf, int indent, char sep, const char* name,
                                       tessel_datetime_t dt) {
    int rc = printVariable(buf, indent, sep, name, false);
    if (!rc) rc = dateTimeBody(buf, dt);
    return rc ? rc : printSeparator(buf, sep);
}

int TesselBufUtil::printTesselDateTime(TesselWriteBuf& buf, int indent, char sep, const char* name, unsigned index,
                                       tessel_datetime_t dt) {
    int rc = printVariable(buf, indent, sep, name, index, false);
    if (!rc) rc = dateTimeBody(buf, dt);
    return rc ? rc : printSeparator(buf, sep);
}

// Each round overwrites the NUL of the one before, so "ab" three times gives "ababab". A count of
// zero or less succeeds and writes nothing, not even a NUL. When room runs out, the copies already
// written remain.
int TesselBufUtil::printMultiStr(TesselWriteBuf& buf, const char* text, int count) {
    if (!text) return TesselError::ERR_NULL_POINTER;
    for (int i = 0; i < count; ++i) {
        int rc = buf.textize("%s", text);
        if (rc) return rc;
    }
    return 0;
}

}  // namespace kiln9_tessel
