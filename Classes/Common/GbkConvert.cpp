#include "Common/GbkConvert.h"

#include <iconv.h>


namespace {

iconv_t gbkHandle() {
    static iconv_t handle = iconv_open("UTF-8", "GBK");
    return handle;
}

}  // namespace

size_t gbkToUtf8Into(const char* src, size_t length, char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    iconv_t cd = gbkHandle();
    if (!src || length == 0 || cd == iconv_t(-1)) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char* in = const_cast<char*>(src);
    size_t inLeft = length;
    char* dst = out;
    size_t outLeft = capacity - 1;  // room for the NUL
    // A stop (EILSEQ or EINVAL: not GBK from here on; E2BIG: the buffer is full) keeps what was
    // converted before it.
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    *dst = 0;
    return size_t(dst - out);
}

bool gbkToUtf8Append(const char* src, size_t length, std::string& out) {
    if (gbkHandle() == iconv_t(-1)) return false;
    if (!src || length == 0) return true;
    size_t old = out.size();
    out.resize(old + 3 * length + 1);
    size_t n = gbkToUtf8Into(src, length, out.data() + old, 3 * length + 1);
    out.resize(old + n);
    return true;
}
