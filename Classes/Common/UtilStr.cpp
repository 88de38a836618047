/*
 * Converts numbers, vectors, integer lists and times to text and back, and splits, replaces,
 * encodes and decodes strings. Most number parsing ends in boundedAtoi or boundedAtof, which clamp
 * values too large for the type, while bracketed groups and comma pairs go through sscanf;
 * integers become text through digitsOf. Parsers that fill a caller's vector append to it without
 * clearing it. Bad input shows up in the result, as zero, empty text or a count, since nothing
 * here throws for it. The only result kept between calls is that of gbk2utf8, which returns a
 * pointer into one shared string that its next call overwrites.
 */
#include "Common/UtilStr.h"

#include <iconv.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Common/GbkConvert.h"
#include "clock/Clock.h"

// ---- bounded readings ---------------------------------------------------------------------------

static inline bool isCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips blanks, takes one optional sign, then reads digits until another character, a zero byte or
// the length limit: "  -12x" gives -12. Text without digits gives 0, and values outside the int
// range stick at its nearest end.
int boundedAtoi(const char* text, size_t length) {
    if (!text) return 0;
    size_t i = 0;
    while (i < length && text[i] && isCSpace((unsigned char)text[i])) ++i;
    bool neg = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    int64_t v = 0;
    // The negative limit is one larger than the positive one, so INT_MIN itself can be read.
    const int64_t limit = neg ? -int64_t(INT_MIN) : int64_t(INT_MAX);
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        // At the limit the remaining digits are consumed but no longer added, so v cannot overflow
        // its 64 bits. With "2147483650", v goes from 214748365 to 2147483650 and is cut to
        // 2147483647.
        if (v < limit) {
            v = v * 10 + (text[i] - '0');
            if (v > limit) v = limit;
        }
        ++i;
    }
    // The sign is applied in 64 bits before narrowing, because 2147483648 has no positive int
    // form.
    return neg ? int(-v) : int(v);
}

float boundedAtof(const char* text, size_t length) {
    if (!text) return 0.0f;
    double d;
    // SIZE_MAX stands for "no bound": the text must then end in a zero byte, and strtod reads it
    // in place.
    if (length == SIZE_MAX) {
        d = std::strtod(text, nullptr);
    } else {
        // strtod needs a terminated text: copy what we may read (a number is never long).
        char buf[128];
        size_t n = 0;
        // At most 127 characters are copied, which leaves room for the terminator; a zero byte in
        // the text ends the copy earlier.
        while (n < length && n < sizeof(buf) - 1 && text[n]) {
            buf[n] = text[n];
            ++n;
        }
        buf[n] = 0;
        d = std::strtod(buf, nullptr);
    }
    // Converting a double outside the float range to float is undefined in C++, so such values
    // become infinities here before the final cast.
    if (std::isnan(d)) return std::nanf("");
    if (d > double(FLT_MAX)) return HUGE_VALF;
    if (d < -double(FLT_MAX)) return -HUGE_VALF;
    return float(d);
}

// ---- formatting ---------------------------------------------------------------------------------

void UtilStr::appendVec2(std::string& out, float x, float y) {
    char buf[255];
    int n = std::snprintf(buf, sizeof buf, "[%.2f,%.2f]", double(x), double(y));
    // snprintf returns the length the full text would have had, so it is capped at what the buffer
    // really holds. A negative result is an error and appends nothing.
    if (n > 0) out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

void UtilStr::appendVec3(std::string& out, float x, float y, float z) {
    char buf[255];
    int n = std::snprintf(buf, sizeof buf, "[%.2f,%.2f,%.2f]", double(x), double(y), double(z));
    if (n > 0) out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

// The format must consume exactly the doubles passed, two here and three in the overload below.
// Even three floats of the largest size need under 150 characters with four decimals, so the
// buffer is large enough for the callers below.
static std::string formatted(const char* fmt, double a, double b) {
    char buf[255];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}
static std::string formatted(const char* fmt, double a, double b, double c) {
    char buf[255];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

std::string UtilStr::vec2_to_str_brackets(float x, float y) { return formatted("[%.2f,%.2f]", x, y); }
// Four decimals keep 0.125 as 0.1250, where the two of vec2_to_str_brackets would round it.
std::string UtilStr::ap_to_str_brackets(float x, float y) { return formatted("[%.4f,%.4f]", x, y); }
std::string UtilStr::vec3_to_str_brackets(float x, float y, float z) { return formatted("[%.2f,%.2f,%.2f]", x, y, z); }
std::string UtilStr::vec3_to_str_brackets_highp(float x, float y, float z) {
    return formatted("[%.4f,%.4f,%.4f]", x, y, z);
}
std::string UtilStr::loc_to_str_brackets(int x, int y) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%d,%d]", x, y);
    return buf;
}

std::string UtilStr::ints_to_str(const std::vector<int>& list) {
    std::string out;
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 bytes are
    // enough.
    char buf[16];
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out.push_back(',');
        out += plat_itoa(list[i], buf, 10);
    }
    return out;
}

std::string UtilStr::ints_to_str_brackets(const std::vector<int>& list) {
    // An empty list gives empty text, not "[]".
    if (list.empty()) return std::string();
    std::string out(1, '[');
    out += ints_to_str(list);
    out.push_back(']');
    return out;
}

// Lists the set bits in ascending order: mask 11 (binary 1011) gives "0,1,3" and mask 0 gives
// empty text. str_to_funcBits turns either back into the same mask.
std::string UtilStr::funcBits_to_str(uint32_t mask) {
    std::string out;
    char buf[16];
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit))) continue;
        if (!out.empty()) out.push_back(',');
        out += plat_itoa(bit, buf, 10);
    }
    return out;
}

// Local time as year-month-day_hourminutesecond. The parts after the year are padded to two
// digits, so texts with years of equal length sort by time.
std::string UtilStr::get_datetime_now() {
    time_t now = time_t(platform::clock::wallSeconds());
    struct tm t {};
    localtime_r(&now, &t);
    char buf[255];
    // struct tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

std::string UtilStr::getPlatformStr() { return "android"; }

// ---- parsing ------------------------------------------------------------------------------------

int UtilStr::str_brackets_to_loc(const std::string& text, int& x, int& y) {
    if (text.empty()) return -1;
    // Scanning into copies seeded with the current values leaves a coordinate unchanged when its
    // number is missing: "[3" sets x to 3, keeps y and returns 1.
    int a = x, b = y;
    int n = std::sscanf(text.c_str(), "[%d,%d]", &a, &b);
    if (n >= 1) x = a;
    if (n >= 2) y = b;
    // sscanf gives a negative result when the text ends before the first number, as in "[". That
    // becomes 0, so -1 is left to mean empty text. The count covers numbers only and does not tell
    // whether the closing bracket was there.
    return n < 0 ? 0 : n;
}

int UtilStr::str_brackets_to_vec2(const std::string& text, float& x, float& y) {
    if (text.empty()) return -1;
    float a = x, b = y;
    int n = std::sscanf(text.c_str(), "[%f,%f]", &a, &b);
    if (n >= 1) x = a;
    if (n >= 2) y = b;
    return n < 0 ? 0 : n;
}

int UtilStr::str_brackets_to_vec3(const std::string& text, float& x, float& y, float& z) {
    if (text.empty()) return -1;
    float a = x, b = y, c = z;
    int n = std::sscanf(text.c_str(), "[%f,%f,%f]", &a, &b, &c);
    if (n >= 1) x = a;
    if (n >= 2) y = b;
    if (n >= 3) z = c;
    return n < 0 ? 0 : n;
}

// Needs room for three floats in work. Components that cannot be read keep what work already held,
// and the caller is not told how many were read.
void UtilStr::scanVec3Group(const std::string& group, float* work) {
    std::sscanf(group.c_str(), "[%f,%f,%f]", &work[0], &work[1], &work[2]);
}

void UtilStr::str_to_ints(const std::string& text, std::vector<int>& list) {
    std::string item;
    for (char c : text) {
        // A dot belongs to the item, so "1.9" is one number, read as 1, instead of two.
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            item.push_back(c);
        } else {
            // Each character that cannot be part of a number closes an item, even an empty one,
            // which reads as 0: "1,,2" gives 1, 0, 2. An empty item at the very end adds nothing,
            // so "1,2," gives 1, 2.
            list.push_back(boundedAtoi(item.c_str()));
            item.clear();
        }
    }
    if (!item.empty()) list.push_back(boundedAtoi(item.c_str()));
}

// Reads a list of bit numbers into a mask. For "1,12" the right group builds 2, then 2 + 1 x 10 =
// 12; the comma sets bit 12, and the end of the loop sets bit 1, giving 4098. Numbers wrap at 32,
// so "33" sets bit 1.
uint32_t UtilStr::str_to_funcBits(const std::string& text) {
    if (text.empty()) return 0;
    // Built from the right; only the value modulo 32 matters, so the weights are kept modulo 32
    // as well (a long run of digits cannot overflow).
    uint32_t mask = 0, number = 0, weight = 1;
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            number = (number + uint32_t(c - '0') * weight) % 32;
            weight = (weight * 10) % 32;
        } else {
            mask |= 1u << number;
            number = 0;
            weight = 1;
        }
    }
    // The leftmost group has no separator before it, so its bit is set after the loop. A group
    // without digits counts as 0 and sets bit 0.
    mask |= 1u << number;
    return mask;
}

// Reads a time in seconds from colon-separated parts, each worth 60 times the one to its right:
// "1:30" gives 90. Empty text has no parts and gives 0.
float UtilStr::str_to_t(const std::string& text) {
    std::string copy = text;
    float weight = 1.0f;
    size_t dot = copy.find('.');
    if (dot != std::string::npos) {
        // The first dot becomes one more colon, and the last part then counts sixtieths, not
        // decimals: "1:30.15" is 15/60 + 30 + 60 = 90.25.
        copy[dot] = ':';
        weight = 1.0f / 60.0f;
    }
    std::vector<std::string> pieces;
    strSplit(copy, ":", pieces);
    float sum = 0.0f;
    for (size_t i = pieces.size(); i-- > 0;) {
        sum += weight * boundedAtof(pieces[i].c_str());
        weight *= 60.0f;
    }
    return sum;
}

int UtilStr::str_to_int(const std::string& text) { return boundedAtoi(text.c_str()); }
float UtilStr::str_to_float(const std::string& text) { return boundedAtof(text.c_str()); }

int str_to_int(const std::string& text) {
    // The "%d" scan without its overflow case: the same reading as atoi, saturated.
    return boundedAtoi(text.c_str());
}

// Reads a leading number and ignores what follows, so "2.5px" gives 2.5; text that does not start
// with a number gives 0.
float str_to_float(const std::string& text) {
    float v = 0.0f;
    if (std::sscanf(text.c_str(), "%f", &v) != 1) return 0.0f;
    return v;
}

// Accepts nothing but the digits 0 to 9, so "-5", "1.5", " 7", empty text and null all give 0. The
// length is not checked, so 1 does not mean that the value fits an int.
int str_is_digit(const char* text) {
    if (!text || !*text) return 0;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

void sepstr(const std::string& text, int& a, int& b) {
    size_t comma = text.find(',');
    if (comma == std::string::npos) {
        // Without a comma both outputs are zeroed, whereas with one, a side that holds no number
        // leaves its output as it was: ",7" sets only b.
        a = 0;
        b = 0;
        return;
    }
    std::string left = text.substr(0, comma), right = text.substr(comma + 1);
    int v;
    if (std::sscanf(left.c_str(), "%d", &v) == 1) a = v;
    if (std::sscanf(right.c_str(), "%d", &v) == 1) b = v;
}

// ---- numbers to text and hexadecimal --------------------------------------------------------------

static char* digitsOf(uint64_t magnitude, bool negative, char* buffer, int radix) {
    // Digits come out lowest first with the sign last, and the swap loop then turns the text
    // round: -12 is written as "21-" and becomes "-12". The do loop runs once even for zero, which
    // gives "0".
    char* p = buffer;
    do {
        unsigned d = unsigned(magnitude % unsigned(radix));
        *p++ = char(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= unsigned(radix);
    } while (magnitude);
    if (negative) *p++ = '-';
    *p = 0;
    for (char *a = buffer, *b = p - 1; a < b; ++a, --b) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    return buffer;
}

// The sign is written in every radix, so -255 in radix 16 is "-ff". The buffer needs up to 34
// bytes, for radix 2 with sign and terminator. A radix outside 2 to 36 gives empty text.
char* plat_itoa(int32_t value, char* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // The magnitude in 64 bits, so the most negative value has one too.
    uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
    return digitsOf(magnitude, value < 0, buffer, radix);
}

// The value is unsigned, so a negative argument is printed as its 64-bit wrapped value without a
// minus sign. Radix 2 can need 65 bytes.
char* plat_lltoa(uint64_t value, char* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    return digitsOf(value, false, buffer, radix);
}

// Writes two upper-case digits per byte, so out needs 2 x count + 1 bytes. Null bytes or a count
// of 0 or less give empty text.
char* Byte2String(char* out, const unsigned char* bytes, int count) {
    static const char hex[] = "0123456789ABCDEF";
    if (!out) return out;
    int i = 0;
    for (; bytes && i < count; ++i) {
        out[2 * i] = hex[bytes[i] >> 4];
        out[2 * i + 1] = hex[bytes[i] & 15];
    }
    out[2 * i] = 0;
    return out;
}

// Gives -1 for anything that is not a hexadecimal digit. That includes the terminating zero, which
// is what ends the scans that rely on it.
static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Stops at the first character that is not a digit or when out is full, and returns the number of
// complete pairs: "A1B" writes A1 and B0 and returns 1.
int String2Byte(unsigned char* out, size_t outSize, const char* hex) {
    if (!out || !hex) return 0;
    int whole = 0;
    size_t pos = 0;
    for (const char* p = hex;; p += 2) {
        int hi = hexValue(p[0]);
        // This test comes before p[1] is read, so the scan never passes the terminator.
        if (hi < 0 || pos >= outSize) break;
        int lo = hexValue(p[1]);
        if (lo < 0) {
            out[pos] = (unsigned char)(hi << 4);  // the unpaired digit: written, not counted
            break;
        }
        out[pos++] = (unsigned char)((hi << 4) | lo);
        ++whole;
    }
    return whole;
}

int String2Byte(unsigned char* out, const char* hex) {
    // Unbounded form kept for callers that sized the output by the text: half the digits, rounded up.
    size_t digits = 0;
    if (hex)
        while (hexValue(hex[digits]) >= 0) ++digits;
    return String2Byte(out, (digits + 1) / 2, hex);
}

// ---- splitting, matching, replacing -------------------------------------------------------------

void strSplit(const std::string& text, const char* sep, std::vector<std::string>& out) {
    // Empty text adds no piece at all, while an empty or null separator adds the whole text as one
    // piece.
    if (text.empty()) return;
    size_t sepLen = sep ? std::strlen(sep) : 0;
    if (sepLen == 0) {
        out.push_back(text);
        return;
    }
    size_t from = 0;
    for (;;) {
        // The separator is matched as a whole, not as a set of characters. Neighbouring and
        // trailing separators give empty pieces: "a,,b," splits into "a", "", "b" and "".
        size_t at = text.find(sep, from, sepLen);
        if (at == std::string::npos) {
            out.push_back(text.substr(from));
            return;
        }
        out.push_back(text.substr(from, at - from));
        from = at + sepLen;
    }
}

void UtilStr::str_split(const std::string& text, const char* sep, std::vector<std::string>& out) {
    strSplit(text, sep, out);
}

std::string strSplitAt(const std::string& text, const char* sep, int index) {
    if (text.empty()) return text;
    std::vector<std::string> pieces;
    strSplit(text, sep, pieces);
    // An index out of range gives empty text, which the caller cannot tell from a piece that is
    // empty.
    if (index < 0 || size_t(index) >= pieces.size()) return std::string();
    return pieces[size_t(index)];
}

bool strMatchPrefix(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string str_replace(const std::string& text, const std::string& pattern, const std::string& replacement) {
    // An empty pattern would match at every position without moving forward, and the loop would
    // never end.
    if (pattern.empty()) return text;
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(pattern, from);
        if (at == std::string::npos) break;
        out.append(text, from, at - from);
        out += replacement;
        // The search goes on behind the match in the source text, so inserted text is never
        // searched again: replacing "aa" with "b" in "aaa" gives "ba".
        from = at + pattern.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string strToLower(const std::string& text) {
    std::string out = text;
    // Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8 characters
    // stay intact.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string strToUpper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// ---- paths --------------------------------------------------------------------------------------

std::string UtilStr::get_path_ext(const std::string& path) {
    size_t dot = path.rfind('.');
    // The dot is part of the result: "x/y.png" gives ".png".
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string get_file_name(const std::string& path) {
    size_t slash = path.rfind('/');
    // A path without a slash gives empty text, not the path itself.
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string UtilStr::get_file_name(const std::string& path) { return ::get_file_name(path); }

static std::string nameWithoutExt(const std::string& path, bool backslashToo) {
    // s is the last separator and d the last dot, each -1 when absent, so that s + 1 is the start
    // of the name either way. For "a/b.png", s is 1 and d is 3, which leaves the one character
    // "b". A backslash counts only when the path has no slash.
    long s = -1;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) s = long(slash);
    else if (backslashToo && (slash = path.rfind('\\')) != std::string::npos) s = long(slash);
    size_t dotPos = path.rfind('.');
    long d = dotPos == std::string::npos ? -1 : long(dotPos);
    if (d == -1) return path.substr(size_t(s + 1));
    // The last dot lies in a directory name, as in "a.b/c", and the result is empty.
    if (d <= s) return std::string();
    return path.substr(size_t(s + 1), size_t(d - s - 1));
}

std::string UtilStr::get_file_name_without_ext(const std::string& path) { return nameWithoutExt(path, true); }
std::string get_file_name_without_ext(const std::string& path) { return nameWithoutExt(path, false); }

// ---- character sets and codings -----------------------------------------------------------------

namespace {
// The result of the last gbk2utf8 call.
std::string g_conversion;
}  // namespace

// The pointer is valid until the next call of either overload, so copy the text to keep it. Null
// or zero-length input gives empty text, not null.
const char* gbk2utf8(const char* text, size_t length) {
    g_conversion.clear();
    if (text && length) gbkToUtf8Append(text, length, g_conversion);
    return g_conversion.c_str();
}

const char* gbk2utf8(const char* text) { return gbk2utf8(text, text ? std::strlen(text) : 0); }

std::string utf82gbk(const std::string&) { return std::string(); }
std::string UtilStr::clipStrByAscii(const std::string&, int, bool) { return std::string(); }
std::string UtilStr::clipStrByUTF8(const std::string&, int, bool) { return std::string(); }

std::string UtilStr::urlEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Works on bytes, so a UTF-8 character of three bytes becomes three escapes, and a space
    // becomes "%20", not "+". Unsigned values keep the table indexes within 0 to 15.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string UtilStr::urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        // A '%' without two hexadecimal digits behind it is copied as it stands, so "50%"
        // survives. A '+' is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && (hi = hexValue(text[i + 1])) >= 0 &&
            (lo = hexValue(text[i + 2])) >= 0) {
            out.push_back(char((hi << 4) | lo));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    // The decoded text ends at its first zero byte.
    size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return out;
}

static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string UtilStr::base64Encode(const std::string& text) {
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    for (; i + 3 <= text.size(); i += 3) {
        uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(kBase64[(v >> 6) & 63]);
        out.push_back(kBase64[v & 63]);
    }
    size_t rest = text.size() - i;
    // One or two bytes are left over. The missing low bits stay zero and '=' fills the group to
    // four characters: "Hi" becomes "SGk=".
    if (rest) {
        uint32_t v = uint32_t(b[i]) << 16;
        if (rest == 2) v |= uint32_t(b[i + 1]) << 8;
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kBase64[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string UtilStr::base64Decode(const std::string& text) {
    // Padding is optional; any other character outside the alphabet makes the text invalid.
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '=') --end;
    // More than two padding characters make the text invalid. Invalid text and empty text both
    // give an empty result.
    if (text.size() - end > 2) return std::string();
    for (size_t i = 0; i < end; ++i) {
        const char* at = std::strchr(kBase64, text[i]);
        // strchr also finds the terminator of the alphabet, so a zero byte in the text has to be
        // refused separately.
        if (!text[i] || !at) return std::string();
        acc = (acc << 6) | uint32_t(at - kBase64);
        bits += 6;
        // Each character adds 6 bits, and a byte leaves once 8 are present. "SGk" counts 6, 12
        // (writes 'H', 4 left), then 10 (writes 'i', 2 left), and those last bits are dropped.
        // Older bits shifted out of the top of acc have already been written.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xFF));
        }
    }
    if (bits >= 6) return std::string();  // a lone character cannot end a group
    return out;
}

// Finds the longest start of the text that fits in maxBytes without cutting a UTF-8 character.
// With 'a' followed by a three-byte character, a limit of 3 gives 1 and a limit of 4 gives 4.
size_t utf8FitLength(const char* text, size_t maxBytes) {
    size_t len = 0;
    if (!text) return 0;
    while (text[len]) {
        const unsigned char lead = static_cast<unsigned char>(text[len]);
        // The leading one bits of the first byte give the character's length: none means one byte,
        // two to four mean that many. A stray continuation byte has a single one bit and counts as
        // one byte; more than four end the scan.
        int ones = 0;
        while (ones < 8 && (lead & (0x80u >> ones))) ++ones;
        if (ones > 4) break;
        const size_t n = ones <= 1 ? 1 : size_t(ones);
        if (len + n > maxBytes) break;
        // The following bytes are checked one at a time, so the terminator is seen before anything
        // behind it is read. Only their presence is tested, not their bit pattern.
        size_t k = 1;
        while (k < n && text[len + k]) ++k;
        if (k < n) break;  // cut short by the end of the text
        len += n;
    }
    return len;
}
