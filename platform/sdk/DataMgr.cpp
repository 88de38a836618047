/*
 * Checks a length-prefixed JSON block, opens the archives it lists and builds one path index over
 * them, so that a lookup turns a path into an id and a read turns the id into an archive and an
 * entry. A single object plays manager, query and reader, so the interfaces it hands out end with
 * it. The fault switches and the last configuration text are shared by the whole process under one
 * mutex. The tables of a manager have no lock, so Init and Uninit must not overlap lookups or
 * reads.
 */
#include "sdk/DataMgr.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdk/PlixArchive.h"

namespace vantu {
namespace {

std::mutex g_mutex;
DataMgrFaults g_faults;

// A member of an object, or null (without comparing member iterators).
const rapidjson::Value* member(const rapidjson::Value& obj, const char* name) {
    // HasMember has to pass first, because operator[] asserts on a missing name.
    return obj.IsObject() && obj.HasMember(name) ? &obj[name] : nullptr;
}
std::string g_lastConfig;

// Borrowed pointers into an archive owned by archives_; they dangle once that is cleared.
struct FileRef {
    const plix::ArchiveFile* archive;
    const plix::Entry* entry;
};

class DataMgr final : public IDataMgr, public IDataQuery, public IDataReader {
public:
    bool Init(const void* block, unsigned size) override {
        // Starting empty means a failed Init leaves nothing mounted from an earlier one.
        Uninit();
        DataMgrFaults faults;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            faults = g_faults;
        }
        if (!block || size < 5) return false;
        const auto* b = static_cast<const unsigned char*>(block);
        uint32_t declared = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
        // The declared length counts the zero byte: the text {} declares 3, needs a block of at
        // least 7 bytes and a zero at b[6], and is parsed with length 2. Since size is at least 5
        // here, size - 4 cannot wrap.
        if (declared == 0 || declared > size - 4 || b[4 + declared - 1] != 0) return false;
        const char* text = reinterpret_cast<const char*>(b + 4);
        const size_t len = declared - 1;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // Stored before the refusal and the parse, so the text can be inspected even when
            // those make Init fail.
            g_lastConfig.assign(text, len);
        }
        if (faults.refuseInit) return false;
        rapidjson::Document doc;
        doc.Parse(text, len);
        if (doc.HasParseError() || !doc.IsObject()) return false;
        logError_ = doc.HasMember("log_error") && doc["log_error"].IsBool() && doc["log_error"].GetBool();
        const rapidjson::Value* plixObj = member(doc, "plix");
        if (!plixObj || !plixObj->IsObject()) return false;
        const rapidjson::Value* list = member(*plixObj, "filelist");
        if (!list || !list->IsArray()) return false;
        for (const auto& item : list->GetArray()) {
            const rapidjson::Value* path = member(item, "filepath");
            const rapidjson::Value* fsize = member(item, "filesize");
            // A malformed item is skipped without an entry in failed_.
            if (!path || !path->IsString() || !fsize || !fsize->IsUint64()) continue;
            auto a = std::make_unique<plix::ArchiveFile>();
            std::string err;
            if (!a->Open(path->GetString(), fsize->GetUint64(), &err)) {
                if (logError_) std::fprintf(stderr, "plix: not mounted: %s\n", err.c_str());
                const std::string where = path->GetString();
                // The error names the path first: "PATH: why".
                if (err.compare(0, where.size() + 2, where + ": ") == 0) err.erase(0, where.size() + 2);
                failed_.emplace_back(where, err);
                continue;
            }
            archives_.push_back(std::move(a));
        }
        for (const auto& a : archives_) {
            for (const plix::Entry& e : a->entries()) {
                auto it = byPath_.find(e.path);
                if (it != byPath_.end()) {
                    // Replacing in place keeps the id, so ids stay dense: if the first archive
                    // holds x and y (0 and 1) and the second y and z, id 1 now points into the
                    // second and z gets 2.
                    files_[it->second] = FileRef{a.get(), &e};  // a later archive hides an earlier one
                } else {
                    byPath_.emplace(e.path, (unsigned)files_.size());
                    files_.push_back(FileRef{a.get(), &e});
                }
            }
        }
        noQuery_ = faults.noQuery;
        noReader_ = faults.noReader;
        return !archives_.empty();
    }
    IDataQuery* GetDataQuery() override { return noQuery_ || archives_.empty() ? nullptr : this; }
    IDataReader* GetDataReader() override { return noReader_ || archives_.empty() ? nullptr : this; }
    void Uninit() override {
        failed_.clear();
        byPath_.clear();
        files_.clear();
        archives_.clear();
    }
    unsigned MountedCount() const override { return (unsigned)archives_.size(); }
    unsigned FailedCount() const override { return (unsigned)failed_.size(); }
    const char* FailedPath(unsigned i) const override {
        // The pointer lasts until the next Init or Uninit clears the list.
        return i < failed_.size() ? failed_[i].first.c_str() : nullptr;
    }
    const char* FailedReason(unsigned i) const override {
        return i < failed_.size() ? failed_[i].second.c_str() : nullptr;
    }

    unsigned GetFileID(const char* path) override {
        if (!path) return 0xFFFFFFFFu;
        auto it = byPath_.find(path);
        return it == byPath_.end() ? 0xFFFFFFFFu : it->second;
    }
    unsigned long long GetFileSize(unsigned id) override { return id < files_.size() ? files_[id].entry->size : 0; }
    bool ReadFile(unsigned id, unsigned long long offset, void* buffer, unsigned* size) override {
        if (!size) return false;
        // The request is saved before the count is zeroed, so every failure below reports 0 bytes.
        unsigned want = *size;
        *size = 0;
        if (id >= files_.size() || !buffer || want == 0) return false;
        const FileRef& f = files_[id];
        if (offset >= f.entry->size) return false;
        size_t n = f.archive->Read(*f.entry, offset, buffer, want);
        if (n == 0) return false;
        *size = (unsigned)n;
        return true;
    }

private:
    std::vector<std::unique_ptr<plix::ArchiveFile>> archives_;
    std::vector<std::pair<std::string, std::string>> failed_;  // path, why
    // A file id is an index into this vector, and byPath_ stores those indexes.
    std::vector<FileRef> files_;
    std::unordered_map<std::string, unsigned> byPath_;
    bool logError_ = false;
    bool noQuery_ = false;
    bool noReader_ = false;
};

}  // namespace

// Managers already initialised keep the switches they copied; the new ones count from the next
// creation or Init.
void SetDataMgrFaults(const DataMgrFaults& f) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_faults = f;
}

const char* LastDataMgrConfig() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lock covers only fetching the pointer; copy the text before another Init replaces it.
    return g_lastConfig.c_str();
}

}  // namespace vantu

vantu::IDataMgr* CreateDataMgr() {
    {
        std::lock_guard<std::mutex> lock(vantu::g_mutex);
        if (vantu::g_faults.refuseCreate) return nullptr;
    }
    return new vantu::DataMgr;
}

void ReleaseDataMgr(vantu::IDataMgr** mgr) {
    if (!mgr) return;
    // Query and reader pointers from this manager die here too; a null manager is harmless to
    // delete.
    delete *mgr;
    *mgr = nullptr;
}
