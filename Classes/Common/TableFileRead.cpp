/*
 * Sends table reads to an installed reader or, with none installed, to the engine's file
 * utilities. Both entry points repeat the argument checks because the engine reader can also be
 * called directly.
 */
#include "Common/TableFileRead.h"

#include <cstdlib>
#include <cstring>

#include "engine/FileUtils.h"

namespace {
TableFileReadFn g_read = nullptr;
}

void SetTableFileRead(TableFileReadFn fn) { g_read = fn; }
TableFileReadFn GetTableFileRead() { return g_read ? g_read : &TableFileReadEngine; }

unsigned char* TableFileRead(const char* path, unsigned* size) {
    if (size) *size = 0;
    if (!path || !*path || !size) return nullptr;
    return GetTableFileRead()(path, size);
}

unsigned char* TableFileReadEngine(const char* path, unsigned* size) {
    if (size) *size = 0;
    if (!path || !*path || !size) return nullptr;
    ssize_t length = 0;
    unsigned char* data = engine::FileUtils::getInstance()->getFileData(path, "rb", &length);
    // Tables are small; anything that does not fit a 32-bit size is refused.
    if (!data || length < 0 || length >= 0x7fffffff) {
        // Also reached with null data, which free accepts.
        std::free(data);
        return nullptr;
    }
    auto* buf = static_cast<unsigned char*>(std::realloc(data, size_t(length) + 1));
    // A failed realloc leaves the old block allocated, so it is freed here.
    if (!buf) {
        std::free(data);
        return nullptr;
    }
    buf[length] = 0;
    *size = unsigned(length) + 1;
    return buf;
}
