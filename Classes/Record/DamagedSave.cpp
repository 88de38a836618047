/*
 * Saves the bytes of a refused save file under a new name beside the original. keep logs the
 * refusal, gathers the earlier copies from the writable folder, and returns the name of one with
 * equal bytes if there is one. Otherwise it writes a new copy through a temporary file and then
 * removes the oldest beyond the limit. No list is held between calls: the folder itself is the
 * record of what was kept. A copy that cannot be made is logged and gives an empty name.
 */
#include "Record/DamagedSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "Common/UtilLog.h"
#include "Stream/FileManagerLight.h"
#include "clock/Clock.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace damaged_save {
namespace {

void report(const std::string& line) {
    // The line goes in as an argument, so a percent sign in a name or reason is not taken as a
    // format.
    engine::log("%s", line.c_str());
    // The error log lies in the writable folder; without one (a tool) only the log has the line.
    if (!engine::FileUtils::getInstance()->getWritablePath().empty()) UtilLog::logfE("%s", line.c_str());
}

std::string stamp() {
    const time_t now = time_t(platform::clock::wallSeconds());
    struct tm t {};
    gmtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

bool sameBytes(const fs::path& file, const void* bytes, size_t size) {
    std::error_code ec;
    // The sizes are compared first, so only files of equal length are read. A file that cannot be
    // read counts as different, which at worst costs a second copy.
    if (fs::file_size(file, ec) != size || ec) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> got(size);
    if (size && !in.read(got.data(), std::streamsize(size))) return false;
    return size == 0 || std::equal(got.begin(), got.end(), static_cast<const char*>(bytes));
}

bool writeAll(int fd, const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        // write may take fewer bytes than asked; the loop goes on from where it stopped. An
        // interrupted call is repeated, while a result of 0 counts as failure so that the loop
        // cannot spin.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Writes the bytes to temp, renames it to target; synced to the disk, the folder too, when the
// file layer's writes are durable.
bool writeDurably(const fs::path& temp, const fs::path& target, const fs::path& folder, const void* bytes,
                  size_t size) {
    const bool durable = CFileManagerLight::DurableWrites();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The data is synced before the rename; otherwise a power loss could leave the final name on a
    // file without its contents.
    bool ok = writeAll(fd, bytes, size) && (!durable || ::fsync(fd) == 0);
    // close stands first so that the descriptor is released even after a failed write; its own
    // error counts as a failure too.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) return false;
    if (durable) {
        // Syncing the folder makes the new name itself last. A failure here is ignored, as the
        // complete copy is already in place.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

}  // namespace

std::string keep(CFileManagerLight& fm, const char* name, const void* bytes, size_t size, const std::string& why) {
    report(std::string("save file ") + name + " refused: " + why);
    if (size == 0) return {};
    std::string folderText = fm.getWritePath();
    std::replace(folderText.begin(), folderText.end(), '\\', '/');
    if (folderText.empty()) {
        report(std::string("save file ") + name + " could not be kept: no writable folder");
        return {};
    }
    const fs::path folder(folderText);
    const std::string prefix = std::string(name) + kMark;

    std::error_code ec;
    std::vector<fs::path> kept;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        // Temporary files left by an interrupted write may be incomplete, so they neither match as
        // copies nor count towards the limit.
        if (leaf.rfind(prefix, 0) == 0 && leaf.find(CFileManagerLight::kTempSuffix) == std::string::npos &&
            it->is_regular_file(ec))
            kept.push_back(it->path());
    }
    // Without this check, the same damaged file refused again and again would push the other
    // copies out.
    for (const fs::path& k : kept) {
        if (sameBytes(k, bytes, size)) {
            report(std::string("save file ") + name + " already kept as " + k.filename().string());
            return k.filename().string();
        }
    }

    std::string leaf = prefix + stamp();
    for (int n = 2; fs::exists(folder / leaf, ec); ++n) leaf = prefix + stamp() + "-" + std::to_string(n);
    const fs::path target = folder / leaf;
    const fs::path temp = folder / (leaf + CFileManagerLight::kTempSuffix);
    // The copy must outlast the save that replaces the original: it is on the disk first (unless
    // the file layer's durable writes are off).
    if (!writeDurably(temp, target, folder, bytes, size)) {
        // The search above skips temporary files, so no later call would clear this one away.
        fs::remove(temp, ec);
        report(std::string("save file ") + name + " could not be kept: writing " + leaf + " failed");
        return {};
    }
    report(std::string("save file ") + name + " kept as " + leaf);

    // The oldest copies go past the limit: by their time of writing, then by name.
    kept.push_back(target);
    // On an error last_write_time gives the smallest time, so a copy whose age cannot be read
    // sorts as the oldest.
    auto age = [](const fs::path& p) {
        std::error_code e;
        return fs::last_write_time(p, e);
    };
    std::sort(kept.begin(), kept.end(), [&](const fs::path& a, const fs::path& b) {
        const auto ta = age(a), tb = age(b);
        return ta != tb ? ta < tb : a.filename().string() < b.filename().string();
    });
    // With four copies, 0 + 3 < 4 removes the first and 1 + 3 < 4 ends the loop. The sum on the
    // left avoids an unsigned size - 3, which would wrap for fewer than three copies.
    for (size_t i = 0; i + kKeptCopies < kept.size(); ++i) fs::remove(kept[i], ec);
    return leaf;
}

void reportUnreadable(const char* name, const std::string& why) {
    report(std::string("save file ") + name + " refused: " + why + "; it is left as it is");
}

}  // namespace damaged_save
