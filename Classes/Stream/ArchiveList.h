#pragma once
// The lists of archive files the archive layer reads: "plix/firstfilelist.json" in the package,
// "oldfilelist.json" and "newfilelist.json" in the cache (a JSON object whose "filelist" array
// holds objects with "url", "filename" and "filesize"), and "lastJsonFiles.dat" in the cache (one
// line of file names separated by ",").
//
// A file name from these lists names a file in one directory and is deleted by the update's
// clean-up, so only plain names are taken: not empty, at most kMaxName characters, no '/', '\',
// "..", control character or leading '.', and never the player record's or the stage snapshot's
// file name. Entries with another name are skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archive_list {

inline constexpr size_t kMaxName = 255;

struct Item {
    std::string url;
    std::string filename;
    uint64_t filesize = 0;
};

bool IsPlainName(const std::string& name);

// The entries of a list with all three members and a plain name, in list order. False when the
// text is not a JSON object with a "filelist" array (out is then empty).
bool Parse(const char* text, size_t size, std::vector<Item>& out);

// "lastJsonFiles.dat": the text up to the first "\n" split at ","; plain names only.
std::vector<std::string> SplitNames(const char* text, size_t size);
// The names joined with "," and a "\n".
std::string JoinNames(const std::vector<std::string>& names);

}  // namespace archive_list
