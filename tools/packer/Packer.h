#pragma once
// The packer: builds the package folder the game runs on from a data folder.
//
//   OUT/plix/common.plix        every file outside game_field/, the shared copies
//                               "common/duplicate/N.bin" and the pack index
//   OUT/plix/game_field_0.plix  the files below game_field/ (not multilang), first half by size
//   OUT/plix/game_field_1.plix  the rest of them
//   OUT/plix/multilang.plix     the files below game_field/multilang/
//   OUT/plix/firstfilelist.json the four archives as the game expects them
//   OUT/common/xHash.bin        the pack index (the same bytes as inside common.plix)
//
// Every regular file below the data folder is packed by its relative path. Files of identical
// content (two or more, not empty) are stored once, as "common/duplicate/N.bin" (N = 1, 2, ... in
// path order), and their index entries carry N. A data file named "common/xHash.bin" is replaced
// by the index built here; one below "common/duplicate/" is refused. Every output file is written
// to a temporary name and renamed, so an interrupted run leaves the previous package.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packer {

// The resource version a package gets unless it is given one. The launch reads version 0 as a
// missing index (and drops the downloaded archives), so a package never has it; the low byte
// (0) keeps the dynamic version 674 that the network version and the snapshots' mark use.
inline constexpr uint32_t kDefaultVersionValue = 256;

struct Options {
    std::string dataDir;
    std::string outDir;
    uint32_t versionValue = kDefaultVersionValue;  // 0 is refused
};

struct Archive {
    std::string filename;  // "common.plix"
    uint64_t size = 0;
    std::vector<std::string> paths;  // stored paths
};

struct Result {
    bool ok = false;
    std::string error;
    size_t files = 0;                              // data files packed
    std::vector<std::vector<std::string>> groups;  // duplicate groups, by copy number - 1
    std::vector<Archive> archives;
};

Result Pack(const Options& options);

// Pieces the pack index tool uses too.

// Parses a version value: a whole number up to 0xFFFFFFFF (decimal, 0x hex or 0 octal).
bool ParseVersionValue(const char* text, uint32_t& out);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);

// Writes a file through a temporary name beside it, synced and renamed, so that a failed or
// interrupted write leaves the old file.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

// The files of identical content (not empty, two or more) among `names` (paths below `root`):
// grouped by size and digest, confirmed byte for byte; each group in the order of `names`, the
// groups sorted; `sizes`, when given, gets every file's size as read. False, with the name in
// *unreadable, when a file cannot be read.
bool FindDuplicateGroups(const std::filesystem::path& root, const std::vector<std::string>& names,
                         std::vector<std::vector<size_t>>& groups, std::string* unreadable,
                         std::vector<uint64_t>* sizes = nullptr);

inline constexpr const char* kArchiveNames[4] = {"common.plix", "game_field_0.plix", "game_field_1.plix",
                                                 "multilang.plix"};

}  // namespace packer
