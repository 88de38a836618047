/*
 * Turns a folder of loose data files into four archives, a pack index and a JSON list of the
 * archives. Pack walks the folder into one sorted list of names; after that the duplicate groups
 * hold positions in this list, and sizes and copy numbers run parallel to it. The index is built
 * before the archives because its bytes go into the first of them. Sizes noted during the
 * duplicate search fix each archive's header before the contents are read again. Output goes
 * through AtomicFile, so a failed write leaves its target as it was.
 */
#include "Packer.h"

#include <fcntl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "Common/CommonDOVLib.h"
#include "Common/MD5Manager.h"
#include "Stream/PackIndex.h"
#include "sdk/PlixArchive.h"

namespace fs = std::filesystem;

namespace packer {
namespace {

// Writes a file through a temporary name: the pieces in order, synced, renamed.
class AtomicFile {
public:
    // A path that cannot be opened leaves fd_ at -1, and commit then returns false, so it is
    // enough for callers to test commit.
    explicit AtomicFile(const std::string& path) : path_(path), temp_(path + ".tmp~") {
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    // Once commit has closed the file, fd_ is -1 and nothing happens here. An earlier exit, such
    // as Pack returning on an unreadable source, removes the temporary file.
    ~AtomicFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }
    bool ok() const { return fd_ >= 0 && good_; }
    void write(const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (good_ && n > 0) {
            // One call may take fewer bytes than asked, so the loop goes on from where it stopped.
            // The first real error clears good_, which turns later writes into no-ops.
            ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                good_ = false;
                break;
            }
            p += w;
            n -= (size_t)w;
        }
    }
    bool commit() {
        if (fd_ < 0 || !good_) return false;
        // Syncing before the rename keeps the final name from pointing at data not yet on disk.
        // close stands left of && so that it runs even after a failed sync, and fd_ is reset so
        // the destructor does not close it again.
        bool ok = ::fsync(fd_) == 0;
        ok = (::close(fd_) == 0) && ok;
        fd_ = -1;
        ok = ok && ::rename(temp_.c_str(), path_.c_str()) == 0;
        if (!ok) ::unlink(temp_.c_str());
        return ok;
    }

private:
    std::string path_, temp_;
    int fd_ = -1;
    bool good_ = true;
};

struct Stored {
    std::string path;  // path inside the archive
    fs::path source;   // file to copy (empty: `bytes`)
    std::string bytes;
    uint64_t size = 0;
};

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

}  // namespace

bool ParseVersionValue(const char* text, uint32_t& out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 0);
    // No digits at all or leftovers behind them are refused, as in "12x"; "0x10" gives 16 and
    // "010" gives 8. out keeps its value on failure.
    if (!end || end == text || *end || v > 0xFFFFFFFFul) return false;
    out = (uint32_t)v;
    return true;
}

bool ReadWholeFile(const fs::path& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign((std::istreambuf_iterator<char>(f)), {});
    return !f.bad();
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    AtomicFile f(path);
    f.write(data, size);
    return f.commit();
}

bool FindDuplicateGroups(const fs::path& root, const std::vector<std::string>& names,
                         std::vector<std::vector<size_t>>& groups, std::string* unreadable,
                         std::vector<uint64_t>* sizes) {
    groups.clear();
    if (sizes) sizes->assign(names.size(), 0);
    std::map<std::pair<uint64_t, std::string>, std::vector<size_t>> byContent;
    for (size_t i = 0; i < names.size(); i++) {
        std::string content;
        if (!ReadWholeFile(root / names[i], content)) {
            if (unreadable) *unreadable = names[i];
            return false;
        }
        if (sizes) (*sizes)[i] = content.size();
        // Its size of 0 is already noted; skipped here, an empty file is stored under its own
        // name.
        if (content.empty()) continue;
        unsigned char d[16];
        CMD5_Manager::Digest(content.data(), content.size(), 0, d);
        byContent[{content.size(), std::string(reinterpret_cast<char*>(d), 16)}].push_back(i);
    }
    for (auto& [key, members] : byContent) {
        if (members.size() < 2) continue;
        std::string first;
        ReadWholeFile(root / names[members[0]], first);
        std::vector<size_t> same = {members[0]};
        // Equal size and digest only nominate a file. It joins when its bytes match the first
        // member's, and otherwise stays out of the group.
        for (size_t k = 1; k < members.size(); k++) {
            std::string other;
            ReadWholeFile(root / names[members[k]], other);
            if (other == first) same.push_back(members[k]);
        }
        if (same.size() >= 2) groups.push_back(same);
    }
    // The map is ordered by size and digest. Sorting by first position makes {3, 7} and {0, 5}
    // into {0, 5}, {3, 7}, so copy numbers follow path order.
    std::sort(groups.begin(), groups.end());
    return true;
}

Result Pack(const Options& opt) {
    Result res;
    auto fail = [&](const std::string& why) {
        res.ok = false;
        res.error = why;
        return res;
    };
    std::error_code ec;
    const fs::path root = opt.dataDir;
    if (!fs::is_directory(root, ec)) return fail(opt.dataDir + " is not a folder");
    if (opt.versionValue == 0) return fail("resource version 0 reads as a missing index; give a version above 0");

    // Every data file by relative path, sorted.
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string rel = fs::relative(it->path(), root, ec).generic_string();
        if (ec) break;
        if (rel == "common/xHash.bin") continue;  // built here
        if (startsWith(rel, "common/duplicate/"))
            return fail(rel + ": the folder common/duplicate/ belongs to the packer");
        if (rel.size() > plix::kMaxPath) return fail(rel + ": path too long");
        names.push_back(rel);
    }
    if (ec) return fail("cannot walk " + opt.dataDir + ": " + ec.message());
    std::sort(names.begin(), names.end());
    if (names.size() + 1 > PackIndex::kMaxEntries - 1) return fail("too many files for the pack index");

    // Shared copies.
    std::vector<std::vector<size_t>> groups;
    std::vector<uint64_t> sizes;
    std::string unreadable;
    if (!FindDuplicateGroups(root, names, groups, &unreadable, &sizes)) return fail("cannot read " + unreadable);
    std::vector<uint32_t> dup(names.size(), 0);
    for (size_t g = 0; g < groups.size(); g++) {
        std::vector<std::string> members;
        for (size_t i : groups[g]) {
            // 0 means no shared copy, so numbers start at 1. The same g + 1 names the stored file
            // and its index record; the three must agree.
            dup[i] = (uint32_t)(g + 1);
            members.push_back(names[i]);
        }
        res.groups.push_back(members);
    }

    // The pack index over every data name and the shared copies.
    std::vector<PackIndex::Record> records;
    auto addRecord = [&](const std::string& name, uint32_t duplicate) {
        PackIndex::Record r{};
        if (!pack_index::NameDigest(name.c_str(), r.digest)) return false;
        r.duplicate = duplicate;
        records.push_back(r);
        return true;
    };
    for (size_t i = 0; i < names.size(); i++)
        if (!addRecord(names[i], dup[i])) return fail("bad name " + names[i]);
    for (size_t g = 0; g < groups.size(); g++) addRecord("common/duplicate/" + std::to_string(g + 1) + ".bin", 0);
    CommonDOVLib lib;
    std::vector<unsigned char> index = PackIndex::BuildFileAuto(lib, records, opt.versionValue);
    // The length of the built file tells how many records it holds.
    if ((index.size() - pack_index::kHeaderSize) / pack_index::kRecordSize != records.size())
        return fail("some names could not be placed in the pack index (same digest?)");

    // What goes into which archive.
    std::vector<Stored> parts[4];
    // Only files stored under their own names count, as in the loop that does the split.
    uint64_t fieldTotal = 0;
    for (size_t i = 0; i < names.size(); i++)
        if (startsWith(names[i], "game_field/") && !startsWith(names[i], "game_field/multilang/") && !dup[i])
            fieldTotal += sizes[i];
    uint64_t fieldSoFar = 0;
    for (size_t i = 0; i < names.size(); i++) {
        if (dup[i]) continue;  // read through its shared copy
        Stored s{names[i], root / names[i], {}, sizes[i]};
        if (startsWith(names[i], "game_field/multilang/")) {
            parts[3].push_back(s);
        } else if (startsWith(names[i], "game_field/")) {
            // A file goes to the first half while less than half the bytes are placed before it.
            // Sizes 30, 30, 40 total 100: 0 and 60 are below 100, so two files go to archive 1;
            // then 120 is not, and the third goes to archive 2.
            parts[fieldSoFar * 2 < fieldTotal ? 1 : 2].push_back(s);
            fieldSoFar += sizes[i];
        } else {
            parts[0].push_back(s);
        }
    }
    for (size_t g = 0; g < groups.size(); g++) {
        size_t i = groups[g][0];
        parts[0].push_back(Stored{"common/duplicate/" + std::to_string(g + 1) + ".bin", root / names[i], {}, sizes[i]});
    }
    // The index has no record of its own name, since the records had to be complete before these
    // bytes existed.
    parts[0].push_back(Stored{"common/xHash.bin", {}, std::string(index.begin(), index.end()), index.size()});
    // Header and contents both follow this order. It is plain string order, so "10.bin" comes
    // before "2.bin".
    for (auto& p : parts)
        std::sort(p.begin(), p.end(), [](const Stored& a, const Stored& b) { return a.path < b.path; });

    const fs::path out = opt.outDir;
    fs::create_directories(out / "plix", ec);
    if (ec) return fail("cannot create " + (out / "plix").string() + ": " + ec.message());
    fs::create_directories(out / "common", ec);
    if (ec) return fail("cannot create " + (out / "common").string() + ": " + ec.message());

    for (int a = 0; a < 4; a++) {
        std::vector<plix::Entry> entries;
        for (const Stored& s : parts[a]) entries.push_back(plix::Entry{s.path, 0, s.size});
        std::vector<unsigned char> header = plix::BuildHeader(entries);
        if (header.empty()) return fail(std::string("cannot build the table of ") + kArchiveNames[a]);
        const std::string path = (out / "plix" / kArchiveNames[a]).string();
        AtomicFile f(path);
        f.write(header.data(), header.size());
        uint64_t total = header.size();
        for (const Stored& s : parts[a]) {
            std::string content;
            if (s.source.empty()) content = s.bytes;
            else if (!ReadWholeFile(s.source, content)) return fail("cannot read " + s.source.string());
            // The header already states the size from the first read, and contents of another
            // length would no longer match it.
            if (content.size() != s.size) return fail(s.source.string() + " changed while packing");
            f.write(content.data(), content.size());
            total += content.size();
        }
        if (!f.commit()) return fail("cannot write " + path);
        Archive arc{kArchiveNames[a], total, {}};
        for (const Stored& s : parts[a]) arc.paths.push_back(s.path);
        res.archives.push_back(arc);
    }

    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("filelist");
    w.StartArray();
    for (const Archive& a : res.archives) {
        w.StartObject();
        w.Key("url");
        w.String(("plix/" + a.filename).c_str());
        w.Key("filename");
        w.String(a.filename.c_str());
        w.Key("filesize");
        w.Uint64(a.size);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    if (!WriteFileAtomically((out / "plix" / "firstfilelist.json").string(), sb.GetString(), sb.GetSize()))
        return fail("cannot write plix/firstfilelist.json");
    if (!WriteFileAtomically((out / "common" / "xHash.bin").string(), index.data(), index.size()))
        return fail("cannot write common/xHash.bin");
    res.files = names.size();
    res.ok = true;
    return res;
}

}  // namespace packer
