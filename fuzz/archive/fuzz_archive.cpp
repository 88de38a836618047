// The archive container's reader: the table parse over arbitrary bytes, then every entry the
// parse accepts must lie inside the file; and the same bytes opened as a file and read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/PlixArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<plix::Entry> entries;
    if (plix::ParseTable(data, size, size, entries) == plix::ParseResult::Ok) {
        for (const plix::Entry& e : entries) {
            if (e.offset > size || e.size > size - e.offset || e.path.empty()) std::abort();
        }
    }
    static const std::string path = "/tmp/fuzz_archive_" + std::to_string(::getpid()) + ".plix";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        plix::ArchiveFile a;
        if (a.Open(path, UINT64_MAX)) {
            std::vector<unsigned char> buf(64);
            for (const plix::Entry& e : a.entries()) {
                size_t n = a.Read(e, 0, buf.data(), buf.size());
                if (n > e.size || n > buf.size()) std::abort();
                if (a.Read(e, e.size, buf.data(), buf.size()) != 0) std::abort();  // at the end
            }
        }
        std::remove(path.c_str());
    }
    return 0;
}
