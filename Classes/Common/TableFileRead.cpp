#include "Common/TableFileRead.h"

#include <cstdio>
#include <cstdlib>

namespace {
TableFileReadFn g_read = nullptr;
}

void SetTableFileRead(TableFileReadFn fn) { g_read = fn; }
TableFileReadFn GetTableFileRead() { return g_read ? g_read : &TableFileReadHost; }

unsigned char* TableFileRead(const char* path, unsigned* size) {
    if (size) *size = 0;
    if (!path || !size) return nullptr;
    return GetTableFileRead()(path, size);
}

unsigned char* TableFileReadHost(const char* path, unsigned* size) {
    if (size) *size = 0;
    if (!path || !*path || !size) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    unsigned char* buf = nullptr;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    // Tables are small; anything that does not fit a 32-bit size is refused.
    if (len >= 0 && len < 0x7fffffffL && std::fseek(f, 0, SEEK_SET) == 0) {
        buf = static_cast<unsigned char*>(std::malloc(size_t(len) + 1));
        if (buf && std::fread(buf, 1, size_t(len), f) == size_t(len)) {
            buf[len] = 0;
            *size = unsigned(len) + 1;
        } else {
            std::free(buf);
            buf = nullptr;
        }
    }
    std::fclose(f);
    return buf;
}
