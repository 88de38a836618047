// packindex: writes the pack index of a package folder.
//
//   packindex [--version V] [--duplicates] [--list] FOLDER OUT
//
// Every regular file below FOLDER is entered by its path relative to FOLDER ('/' separators);
// "common/xHash.bin" itself and OUT are left out. --version sets the resource version value
// (default 0). --duplicates gives files of identical content (two or more) one shared copy number
// each (1, 2, ... in path order) and prints the groups; whoever packs the folder must then provide
// "common/duplicate/N.bin". --list prints every name with its slot. OUT is written to a temporary
// name, synced and renamed, so an interrupted run leaves the old index.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Packer.h"
#include "Stream/PackIndex.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr, "usage: packindex [--version V] [--duplicates] [--list] FOLDER OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t version = 0;
    bool duplicates = false, list = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--version" && i + 1 < argc) {
            if (!packer::ParseVersionValue(argv[++i], version)) return usage();
        } else if (a == "--duplicates") {
            duplicates = true;
        } else if (a == "--list") {
            list = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 2) return usage();
    const fs::path root = args[0];
    const std::string out = args[1];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "packindex: %s is not a folder\n", root.c_str());
        return 1;
    }
    fs::path outAbs = fs::weakly_canonical(out, ec);

    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        if (fs::weakly_canonical(it->path(), ec) == outAbs) continue;
        std::string rel = fs::relative(it->path(), root, ec).generic_string();
        if (ec || rel == "common/xHash.bin" || rel.size() > 1023) continue;
        names.push_back(rel);
    }
    if (ec) {
        std::fprintf(stderr, "packindex: cannot walk %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(names.begin(), names.end());
    if (names.size() > PackIndex::kMaxEntries - 1) {
        std::fprintf(stderr, "packindex: %zu files, the index holds at most %u\n", names.size(),
                     PackIndex::kMaxEntries - 1);
        return 1;
    }

    std::vector<uint32_t> dup(names.size(), 0);
    if (duplicates) {
        std::vector<std::vector<size_t>> groups;
        std::string unreadable;
        if (!packer::FindDuplicateGroups(root, names, groups, &unreadable)) {
            std::fprintf(stderr, "packindex: cannot read %s\n", unreadable.c_str());
            return 1;
        }
        for (size_t g = 0; g < groups.size(); g++) {
            std::printf("duplicate %zu:", g + 1);
            for (size_t i : groups[g]) {
                dup[i] = (uint32_t)(g + 1);
                std::printf(" %s", names[i].c_str());
            }
            std::printf("\n");
        }
    }

    std::vector<PackIndex::Record> records(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        if (!pack_index::NameDigest(names[i].c_str(), records[i].digest)) {
            std::fprintf(stderr, "packindex: bad name %s\n", names[i].c_str());
            return 1;
        }
        records[i].duplicate = dup[i];
    }
    CommonDOVLib lib;
    uint32_t slots = 0;
    std::vector<unsigned char> file = PackIndex::BuildFileAuto(lib, records, version, &slots);
    size_t placed = (file.size() - pack_index::kHeaderSize) / pack_index::kRecordSize;
    if (placed != names.size()) {
        std::fprintf(stderr, "packindex: %zu of %zu names could not be placed (same digest?)\n", names.size() - placed,
                     names.size());
        return 1;
    }
    if (list) {
        CommonDOVLib check;
        PackIndex idx;
        uint32_t v;
        idx.Load(check, file.data(), file.size(), v);
        for (size_t i = 0; i < names.size(); i++) {
            bool found;
            uint32_t slot = idx.Lookup(records[i].digest, &found);
            std::printf("%8u %s\n", slot, names[i].c_str());
        }
    }
    if (!packer::WriteFileAtomically(out, file.data(), file.size())) {
        std::fprintf(stderr, "packindex: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("packindex: %zu names, %u slots, version value %u -> %s\n", names.size(), slots, version, out.c_str());
    return 0;
}
