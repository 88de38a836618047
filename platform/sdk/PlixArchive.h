#pragma once
// The archive container of the resource archive service ("*.plix"). All numbers little-endian.
//
//   0   8 bytes  magic "PLIXARC1"
//   8   u32      entry count
//   12  u32      table size in bytes (the entry table that follows the header)
//   16  table    per entry: u64 data offset (from the start of the file), u64 size,
//                u16 path length, the path bytes ('/' separators, no terminator)
//   then the data of the entries, in any order
//
// The reader refuses a file shorter than the header, a wrong magic, a table that does not fit the
// file or the limits below, an entry that does not fit the table, an empty path, a path over
// kMaxPath bytes or with a zero byte, data that lies inside the header or table or past the end
// of the file (sizes are checked for overflow), and the same path twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plix {

inline constexpr char kMagic[8] = {'P', 'L', 'I', 'X', 'A', 'R', 'C', '1'};
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kEntryFixedSize = 18;  // offset, size, path length
inline constexpr size_t kMaxPath = 1023;
inline constexpr uint32_t kMaxEntries = 1u << 20;
inline constexpr uint32_t kMaxTableSize = 64u << 20;

struct Entry {
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0;
};

enum class ParseResult { Ok, TooShort, BadMagic, BadTable, BadEntry, BadPath, BadData, DuplicatePath };
const char* ToString(ParseResult r);

// The table size a header declares (0 when the header is too short or its magic is wrong).
uint32_t DeclaredTableSize(const unsigned char* head, size_t size);

// Parses the header and table held in data (at least kHeaderSize + the declared table size
// bytes) of an archive of fileSize bytes.
ParseResult ParseTable(const unsigned char* data, size_t size, uint64_t fileSize, std::vector<Entry>& out);

// The header and table for files of these paths and sizes, their data placed back to back in
// this order right after the table. Each entry's offset is filled in. Empty when a path breaks
// the rules above or the table would be too large.
std::vector<unsigned char> BuildHeader(std::vector<Entry>& entries);

// One archive file opened for reading: its table, and reads by entry through the descriptor.
class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens and checks the archive. expectedSize: the size the list gives (UINT64_MAX: any).
    bool Open(const std::string& path, uint64_t expectedSize, std::string* error = nullptr);
    void Close();
    const std::vector<Entry>& entries() const { return entries_; }
    // Reads up to size bytes of an entry from offset; the count read, 0 on failure or at or past
    // the end of the entry. Safe from any thread (positioned reads).
    size_t Read(const Entry& e, uint64_t offset, void* buffer, size_t size) const;

private:
    int fd_ = -1;
    std::vector<Entry> entries_;
};

}  // namespace plix
