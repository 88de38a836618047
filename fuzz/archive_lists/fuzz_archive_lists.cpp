// The archive lists ("firstfilelist.json", "oldfilelist.json", "newfilelist.json") and the line of
// "lastJsonFiles.dat": every name they yield must be a plain name, and the line form round-trips.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Stream/ArchiveList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<archive_list::Item> items;
    archive_list::Parse(text, size, items);
    for (const auto& it : items)
        if (!archive_list::IsPlainName(it.filename) || it.filename.find('/') != std::string::npos) std::abort();
    std::vector<std::string> names = archive_list::SplitNames(text, size);
    for (const std::string& n : names)
        if (!archive_list::IsPlainName(n) || n.find(',') != std::string::npos) std::abort();
    std::string line = archive_list::JoinNames(names);
    if (!names.empty() && archive_list::SplitNames(line.data(), line.size()) != names) std::abort();
    return 0;
}
