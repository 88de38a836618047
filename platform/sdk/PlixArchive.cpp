/*
 * Reads and builds the table of an archive and reads the bytes of its entries. Open takes the
 * table size from the header, loads header and table as one block and has ParseTable check each
 * field against the real file size. Read relies on those checks and goes straight to the stored
 * offset, so it must be given entries of the same archive. BuildHeader is the writing side and
 * makes only the header and table; the data has to follow in the order of the entries.
 */
#include "sdk/PlixArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

namespace plix {
namespace {

uint16_t rd16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
// The casts come before the shifts, since a byte of 0x80 or more shifted by 24 as an int would not
// fit. Going byte by byte also makes host byte order and alignment irrelevant.
uint32_t rd32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint64_t rd64(const unsigned char* p) { return (uint64_t)rd32(p) | ((uint64_t)rd32(p + 4) << 32); }
void put16(std::vector<unsigned char>& v, uint16_t x) {
    v.push_back((unsigned char)x);
    v.push_back((unsigned char)(x >> 8));
}
void put32(std::vector<unsigned char>& v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back((unsigned char)(x >> (8 * i)));
}
void put64(std::vector<unsigned char>& v, uint64_t x) {
    for (int i = 0; i < 8; i++) v.push_back((unsigned char)(x >> (8 * i)));
}

bool pathOk(const std::string& p) { return !p.empty() && p.size() <= kMaxPath && p.find('\0') == std::string::npos; }

}  // namespace

const char* ToString(ParseResult r) {
    switch (r) {
        case ParseResult::Ok: return "ok";
        case ParseResult::TooShort: return "shorter than its header";
        case ParseResult::BadMagic: return "not an archive";
        case ParseResult::BadTable: return "bad entry table";
        case ParseResult::BadEntry: return "entry outside the table";
        case ParseResult::BadPath: return "bad entry path";
        case ParseResult::BadData: return "entry data outside the file";
        case ParseResult::DuplicatePath: return "path stored twice";
    }
    return "?";
}

// An archive may also declare a table of 0 bytes, so 0 alone does not prove a bad header; Open
// compares the magic itself first.
uint32_t DeclaredTableSize(const unsigned char* head, size_t size) {
    if (!head || size < kHeaderSize || std::memcmp(head, kMagic, sizeof kMagic) != 0) return 0;
    return rd32(head + 12);
}

// data needs only the header and table, while fileSize is the length of the whole file. After a
// failure out may hold the entries parsed so far, so use it only on Ok.
ParseResult ParseTable(const unsigned char* data, size_t size, uint64_t fileSize, std::vector<Entry>& out) {
    out.clear();
    if (!data || size < kHeaderSize || fileSize < kHeaderSize) return ParseResult::TooShort;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return ParseResult::BadMagic;
    const uint32_t count = rd32(data + 8);
    const uint32_t tableSize = rd32(data + 12);
    if (count > kMaxEntries || tableSize > kMaxTableSize) return ParseResult::BadTable;
    // Each entry takes at least 18 bytes, so 3 entries need a table of 54 or more. This also
    // bounds the reserve below.
    if ((uint64_t)count * kEntryFixedSize > tableSize) return ParseResult::BadTable;
    const uint64_t dataStart = kHeaderSize + (uint64_t)tableSize;
    if (dataStart > size || dataStart > fileSize) return ParseResult::BadTable;
    const unsigned char* p = data + kHeaderSize;
    const unsigned char* end = p + tableSize;
    std::unordered_set<std::string> seen;
    out.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        if ((size_t)(end - p) < kEntryFixedSize) return ParseResult::BadEntry;
        Entry e;
        e.offset = rd64(p);
        e.size = rd64(p + 8);
        uint16_t len = rd16(p + 16);
        p += kEntryFixedSize;
        if ((size_t)(end - p) < len) return ParseResult::BadEntry;
        e.path.assign(reinterpret_cast<const char*>(p), len);
        p += len;
        if (!pathOk(e.path)) return ParseResult::BadPath;
        // offset is compared with fileSize first, so the subtraction cannot wrap. In a file of
        // 1000 bytes an entry at 900 may have 100 bytes but not 101.
        if (e.offset < dataStart || e.offset > fileSize || e.size > fileSize - e.offset) return ParseResult::BadData;
        if (!seen.insert(e.path).second) return ParseResult::DuplicatePath;
        out.push_back(std::move(e));
    }
    return ParseResult::Ok;
}

// The first pass sizes the table, because the data offsets depend on it. Files "a" (10 bytes) and
// "bc" (5 bytes) give a table of 19 + 20 = 39 bytes, so their data starts at 55 and 65. A refusal
// leaves the offsets untouched.
std::vector<unsigned char> BuildHeader(std::vector<Entry>& entries) {
    uint64_t tableSize = 0;
    std::unordered_set<std::string> seen;
    for (const Entry& e : entries) {
        if (!pathOk(e.path) || !seen.insert(e.path).second) return {};
        tableSize += kEntryFixedSize + e.path.size();
    }
    if (entries.size() > kMaxEntries || tableSize > kMaxTableSize) return {};
    uint64_t at = kHeaderSize + tableSize;
    std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic);
    put32(out, (uint32_t)entries.size());
    put32(out, (uint32_t)tableSize);
    for (Entry& e : entries) {
        e.offset = at;
        at += e.size;
        put64(out, e.offset);
        put64(out, e.size);
        put16(out, (uint16_t)e.path.size());
        out.insert(out.end(), e.path.begin(), e.path.end());
    }
    return out;
}

ArchiveFile::~ArchiveFile() { Close(); }

void ArchiveFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    entries_.clear();
}

bool ArchiveFile::Open(const std::string& path, uint64_t expectedSize, std::string* error) {
    Close();
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        Close();
        return false;
    };
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return fail(std::strerror(errno));
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
    const uint64_t fileSize = (uint64_t)st.st_size;
    if (expectedSize != UINT64_MAX && fileSize != expectedSize)
        return fail("size " + std::to_string(fileSize) + " differs from the listed " + std::to_string(expectedSize));
    unsigned char head[kHeaderSize];
    if (fileSize < kHeaderSize || ::pread(fd_, head, sizeof head, 0) != (ssize_t)sizeof head) return fail("too short");
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return fail(ToString(ParseResult::BadMagic));
    uint32_t tableSize = DeclaredTableSize(head, sizeof head);
    // Checked before the buffer is allocated, so a damaged header cannot ask for more than the
    // limit or the file's own length.
    if (tableSize > kMaxTableSize || kHeaderSize + (uint64_t)tableSize > fileSize)
        return fail(ToString(ParseResult::BadTable));
    std::vector<unsigned char> table(kHeaderSize + tableSize);
    size_t got = 0;
    while (got < table.size()) {
        ssize_t r = ::pread(fd_, table.data() + got, table.size() - got, (off_t)got);
        if (r < 0 && errno == EINTR) continue;
        // 0 bytes means the file ended early; without this exit the loop would never finish.
        if (r <= 0) return fail("cannot read the entry table");
        got += (size_t)r;
    }
    std::vector<Entry> entries;
    ParseResult res = ParseTable(table.data(), table.size(), fileSize, entries);
    if (res != ParseResult::Ok) return fail(ToString(res));
    entries_ = std::move(entries);
    return true;
}

// The request is cut at the end of the entry: 64 bytes from offset 90 of a 100-byte entry read 10.
// A read error midway gives the bytes already read, so a short count can also mean a failure.
size_t ArchiveFile::Read(const Entry& e, uint64_t offset, void* buffer, size_t size) const {
    if (fd_ < 0 || !buffer || size == 0 || offset >= e.size) return 0;
    uint64_t avail = e.size - offset;
    if ((uint64_t)size > avail) size = (size_t)avail;
    char* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < size) {
        ssize_t r = ::pread(fd_, p + got, size - got, (off_t)(e.offset + offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    return got;
}

}  // namespace plix
