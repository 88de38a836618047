#pragma once
// In-memory files for the table readers: installs a reader over a map of path to bytes and
// counts the reads.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Common/TableFileRead.h"

namespace memory_files {

inline std::map<std::string, std::string>& files() {
    static std::map<std::string, std::string> f;
    return f;
}
inline int& reads() {
    static int n = 0;
    return n;
}
inline unsigned char* read(const char* path, unsigned* size) {
    auto it = files().find(path);
    if (it == files().end()) return nullptr;
    ++reads();
    auto* buf = static_cast<unsigned char*>(std::malloc(it->second.size() + 1));
    std::memcpy(buf, it->second.data(), it->second.size());
    buf[it->second.size()] = 0;
    *size = unsigned(it->second.size() + 1);
    return buf;
}

// Installed for the lifetime of the object.
struct Scope {
    Scope() {
        files().clear();
        reads() = 0;
        SetTableFileRead(&read);
    }
    ~Scope() { SetTableFileRead(nullptr); }
};

}  // namespace memory_files
