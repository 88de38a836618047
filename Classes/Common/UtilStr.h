#pragma once
// Small text conversions used everywhere: numbers to text and back, the bracket notation of
// points, cells and vectors ("[1.50,2.00]", lists written back to back), comma lists of integers
// and bit numbers, caption clock texts, splitting, parts of paths, GBK to UTF-8, hexadecimal, URL
// and Base64 coding.
//
// All of it works on bytes; only gbk2utf8 knows multi-byte characters. The bracket formatters, the
// integer and bit lists and gbk2utf8 use process-wide buffers: main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UtilStr {
public:
    UtilStr() = delete;

    // ---- formatting -------------------------------------------------------------------------
    static std::string vec2_to_str_brackets(float x, float y);                 // "[%.2f,%.2f]"
    static std::string ap_to_str_brackets(float x, float y);                   // "[%.4f,%.4f]"
    static std::string loc_to_str_brackets(int x, int y);                      // "[%d,%d]"
    static std::string vec3_to_str_brackets(float x, float y, float z);        // "[%.2f,%.2f,%.2f]"
    static std::string vec3_to_str_brackets_highp(float x, float y, float z);  // "%.4f" each

    template <class V>
    static std::string vec2_to_str_brackets(const V& v) {
        return vec2_to_str_brackets(float(v.x), float(v.y));
    }
    template <class V>
    static std::string ap_to_str_brackets(const V& v) {
        return ap_to_str_brackets(float(v.x), float(v.y));
    }
    template <class L>
    static std::string loc_to_str_brackets(const L& l) {
        return loc_to_str_brackets(int(l.x), int(l.y));
    }
    template <class V>
    static std::string vec3_to_str_brackets(const V& v) {
        return vec3_to_str_brackets(float(v.x), float(v.y), float(v.z));
    }
    template <class V>
    static std::string vec3_to_str_brackets_highp(const V& v) {
        return vec3_to_str_brackets_highp(float(v.x), float(v.y), float(v.z));
    }

    // Every point as "[%.2f,%.2f]", back to back; an empty list gives an empty text.
    template <class V>
    static std::string path_to_str_brackets(const std::vector<V>& path) {
        std::string out;
        for (const V& p : path) appendVec2(out, float(p.x), float(p.y));
        return out;
    }
    // Every vector as "[%.2f,%.2f,%.2f]", back to back (values or pointers to vectors).
    template <class V>
    static std::string vec3s_to_str_brackets(const std::vector<V>& list) {
        std::string out;
        for (const V& v : list) appendVec3(out, float(v.x), float(v.y), float(v.z));
        return out;
    }
    template <class V>
    static std::string vec3s_to_str_brackets(const std::vector<V*>& list) {
        std::string out;
        for (const V* v : list)
            if (v) appendVec3(out, float(v->x), float(v->y), float(v->z));
        return out;
    }
    // Appends up to `count` items from index `start` on; returns the next start index, or -1 when
    // the list is done. Callers page through a long list by passing the result back.
    template <class V>
    static int vec3s_to_str_brackets_with_limit(const std::vector<V>& list, int start, int count, std::string& out) {
        if (start < 0) start = 0;
        size_t next = size_t(start);
        if (count >= 1) {
            for (int n = 0; n < count && next < list.size(); ++n, ++next)
                appendVec3(out, float(list[next].x), float(list[next].y), float(list[next].z));
        }
        return next < list.size() ? int(next) : -1;
    }

    static std::string ints_to_str(const std::vector<int>& list);           // "1,2,3"
    static std::string ints_to_str_brackets(const std::vector<int>& list);  // "[1,2,3]"; empty: ""
    static std::string funcBits_to_str(uint32_t mask);                      // "0,3,5"
    static std::string get_datetime_now();                                  // "2019-05-04_173009"
    static std::string getPlatformStr();                                    // "android"

    // ---- parsing ----------------------------------------------------------------------------
    // Number of values read (0..2, or -1 for an empty text); unread values keep their content.
    static int str_brackets_to_loc(const std::string& text, int& x, int& y);
    static int str_brackets_to_vec2(const std::string& text, float& x, float& y);
    static int str_brackets_to_vec3(const std::string& text, float& x, float& y, float& z);
    template <class V>
    static int str_brackets_to_vec2(const std::string& text, V& v) {
        float x = float(v.x), y = float(v.y);
        int n = str_brackets_to_vec2(text, x, y);
        v.x = x;
        v.y = y;
        return n;
    }
    template <class V>
    static int str_brackets_to_vec3(const std::string& text, V& v) {
        float x = float(v.x), y = float(v.y), z = float(v.z);
        int n = str_brackets_to_vec3(text, x, y, z);
        v.x = x;
        v.y = y;
        v.z = z;
        return n;
    }
    // One vector per bracket group; a short group keeps the previous group's remaining values.
    template <class V>
    static void str_brackets_to_vec3s(const std::string& text, std::vector<V>& list) {
        float work[3] = {0, 0, 0};
        forEachBracketGroup(text, work, [&]() {
            V v{};
            v.x = work[0];
            v.y = work[1];
            v.z = work[2];
            list.push_back(v);
        });
    }
    static void str_to_ints(const std::string& text, std::vector<int>& list);
    static uint32_t str_to_funcBits(const std::string& text);
    static float str_to_t(const std::string& text);  // "[[h:]m:]s[.ff]", ff in sixtieths
    static int str_to_int(const std::string& text);  // atoi, bounded
    static float str_to_float(const std::string& text);

    // ---- splitting and paths ----------------------------------------------------------------
    static void str_split(const std::string& text, const char* sep, std::vector<std::string>& out);
    static std::string get_path_ext(const std::string& path);
    static std::string get_file_name(const std::string& path);
    static std::string get_file_name_without_ext(const std::string& path);

    // ---- codings ----------------------------------------------------------------------------
    static std::string clipStrByAscii(const std::string& text, int length, bool flag);  // "" here
    static std::string clipStrByUTF8(const std::string& text, int length, bool flag);   // "" here
    static std::string urlEncode(const std::string& text);
    static std::string urlDecode(const std::string& text);
    static std::string base64Encode(const std::string& text);
    static std::string base64Decode(const std::string& text);

private:
    template <class F>
    static void forEachBracketGroup(const std::string& text, float* work, F&& emit) {
        std::string group;
        bool collecting = false;
        for (char c : text) {
            if (c == '[') collecting = true;
            if (!collecting) continue;
            group.push_back(c);
            if (c == ']') {
                scanVec3Group(group, work);
                emit();
                group.clear();
                collecting = false;
            }
        }
    }
    static void scanVec3Group(const std::string& group, float* work);
    static void appendVec2(std::string& out, float x, float y);
    static void appendVec3(std::string& out, float x, float y, float z);
};

// ---- free functions in the C manner ---------------------------------------------------------

int str_to_int(const std::string& text);               // "%d" scan, 0 when nothing is read
float str_to_float(const std::string& text);           // "%f" scan, 0 when nothing is read
int str_is_digit(const char* text);                    // 1 for a non-empty run of '0'..'9' only
void sepstr(const std::string& text, int& a, int& b);  // "12,34"

// Writes `value` in `radix` (2..36) with a NUL and returns `buffer` (12 bytes hold any value in
// radix 10, 34 in radix 2). A radix outside 2..36 writes an empty text.
char* plat_itoa(int32_t value, char* buffer, int radix);
char* plat_lltoa(uint64_t value, char* buffer, int radix);

// Two upper-case hexadecimal digits per byte, then a NUL at 2 * count; returns `out`.
char* Byte2String(char* out, const unsigned char* bytes, int count);
// One byte per two hexadecimal digits, up to the first non-digit; a last unpaired digit becomes
// the high half of one more, uncounted byte. Returns the whole bytes written. The bounded form
// never writes more than `outSize` bytes (it stops when the output is full); prefer it.
int String2Byte(unsigned char* out, size_t outSize, const char* hex);
int String2Byte(unsigned char* out, const char* hex);

void strSplit(const std::string& text, const char* sep, std::vector<std::string>& out);
std::string strSplitAt(const std::string& text, const char* sep, int index);
bool strMatchPrefix(const std::string& text, const std::string& prefix);
std::string str_replace(const std::string& text, const std::string& pattern, const std::string& replacement);
std::string strToLower(const std::string& text);
std::string strToUpper(const std::string& text);
std::string get_file_name(const std::string& path);
std::string get_file_name_without_ext(const std::string& path);

// GBK to UTF-8 into a process-wide buffer, valid until the next call; never null (an empty text
// on any failure). Main thread only; copy the result before the next call.
// The length of the longest start of a NUL-terminated UTF-8 text that holds only whole characters
// and at most maxBytes bytes (a broken lead byte or a character cut by the end stops it).
size_t utf8FitLength(const char* text, size_t maxBytes);
const char* gbk2utf8(const char* text);
const char* gbk2utf8(const char* text, size_t length);
std::string utf82gbk(const std::string& text);  // "" on this platform

// Bounded readings that behave like atoi and atof without their undefined cases: the integer
// saturates at the 32-bit limits, the float is the correctly rounded 32-bit value (infinite when
// out of range). They read at most `length` bytes and stop at a NUL.
int boundedAtoi(const char* text, size_t length = SIZE_MAX);
float boundedAtof(const char* text, size_t length = SIZE_MAX);
