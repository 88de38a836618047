/*
 * Acts as a version service driven by a script: it answers the check, then either reports the
 * scripted steps or copies a package folder into the save folder. Init takes its own copy of the
 * script; CheckVersionUpdate, SetNextAction and Poll then move a phase from Idle through Checking,
 * Informed and Updating to Done. Poll posts the callbacks to the nubin queue with the manager as
 * owner, so that Uninit and the destructor can drop them. g_mutex guards the script, last
 * configuration and counter that the managers share.
 */
#include "sdk/VersionMgr.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "sdk/Nubin.h"
#include "sdk/PlixArchive.h"

namespace vantu {
namespace {

std::mutex g_mutex;
VersionScript g_script;
std::string g_lastConfig;
int g_goOns = 0;

// Gives a copy, so a manager keeps the script it got at Init even when the global one is set again
// later.
VersionScript script() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_script;
}

namespace fs = std::filesystem;

// A name that stays in the folder it is joined to.
bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// A configuration without a usable path gives an empty string and does not make Init fail. A
// folder download then ends in its first step with kVersionErrNoSavePath, while scripted steps
// need no path.
std::string configSavePath(const std::string& config) {
    rapidjson::Document doc;
    doc.Parse(config.data(), config.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("basic_update")) return "";
    const rapidjson::Value& update = doc["basic_update"];
    if (!update.IsObject() || !update.HasMember("m_plix_save_path") || !update["m_plix_save_path"].IsString())
        return "";
    return update["m_plix_save_path"].GetString();
}

// The download of a packed package folder into the save folder, one chunk a step.
class Download {
public:
    Download(std::string folder, std::string savePath) : folder_(std::move(folder)), save_(std::move(savePath)) {}
    // A download dropped midway, for instance by Uninit, takes its temporary files with it.
    ~Download() { Discard(); }

    enum Outcome { Going, Failed, Finished };

    // One step; on Failed, code() says why.
    Outcome Step() {
        // The calls run through Start, one or more reads per archive, then Finish. After Failed or
        // Finished the caller must drop the object: items_ is empty by then, so another call would
        // go on to Finish.
        if (!started_) return Start();
        if (index_ >= items_.size()) return Finish();
        Item& it = items_[index_];
        // A closed input marks the start of the next archive. The streams are reused; a successful
        // open clears the end-of-file state left by the last one.
        if (!in_.is_open()) {
            in_.open(fs::path(folder_) / "plix" / it.name, std::ios::binary);
            out_.open(Part(it), std::ios::binary | std::ios::trunc);
            if (!in_) return Fail(kVersionErrSource);
            if (!out_) return Fail(kVersionErrWrite);
            copied_ = 0;
        }
        std::vector<char> buf(kDownloadChunk);
        in_.read(buf.data(), (std::streamsize)buf.size());
        const std::streamsize n = in_.gcount();
        if (in_.bad()) return Fail(kVersionErrSource);
        if (n > 0 && !out_.write(buf.data(), n)) return Fail(kVersionErrWrite);
        copied_ += (unsigned long long)n;
        done_ += (unsigned long long)n;
        if (copied_ > it.size) return Fail(kVersionErrSize);
        // The end shows only when a read comes up short. An archive of 300000 bytes takes reads of
        // 262144 and 37856 bytes; one of exactly 262144 needs a second read that gets 0.
        if (!in_.eof()) return Going;
        in_.close();
        out_.close();
        // Buffered bytes may be written only by close, so the stream is tested after it.
        if (!out_) return Fail(kVersionErrWrite);
        if (copied_ != it.size) return Fail(kVersionErrSize);
        plix::ArchiveFile check;
        // This checks the header, the entry table and the data ranges, not the contents of the
        // entries.
        if (!check.Open(Part(it).string(), it.size)) return Fail(kVersionErrArchive);
        ++index_;
        return Going;
    }
    unsigned code() const { return code_; }
    unsigned long long total() const { return total_; }
    unsigned long long done() const { return done_; }

private:
    struct Item {
        std::string name;
        unsigned long long size = 0;
    };

    fs::path Part(const Item& it) const { return fs::path(save_) / (it.name + ".download"); }

    Outcome Start() {
        started_ = true;
        if (save_.empty()) return Fail(kVersionErrNoSavePath);
        std::ifstream f(fs::path(folder_) / "plix" / "firstfilelist.json", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (!f.is_open() || doc.HasParseError() || !doc.IsObject() || !doc.HasMember("filelist") ||
            !doc["filelist"].IsArray() || doc["filelist"].Empty())
            return Fail(kVersionErrList);
        // The saved list is built anew from the three checked fields, so other members of the
        // source list are not carried over.
        rapidjson::StringBuffer sb;
        rapidjson::Writer<rapidjson::StringBuffer> w(sb);
        w.StartObject();
        w.Key("filelist");
        w.StartArray();
        for (const auto& e : doc["filelist"].GetArray()) {
            if (!e.IsObject() || !e.HasMember("url") || !e["url"].IsString() || !e.HasMember("filename") ||
                !e["filename"].IsString() || !e.HasMember("filesize") || !e["filesize"].IsUint64())
                return Fail(kVersionErrList);
            Item it{e["filename"].GetString(), e["filesize"].GetUint64()};
            if (!plainName(it.name) || it.size > (1ull << 40)) return Fail(kVersionErrList);
            // Two entries with one name would share one temporary file.
            for (const Item& other : items_)
                if (other.name == it.name) return Fail(kVersionErrList);
            w.StartObject();
            w.Key("url");
            w.String(e["url"].GetString());
            w.Key("filename");
            w.String(it.name.c_str());
            w.Key("filesize");
            w.Uint64(it.size);
            w.EndObject();
            total_ += it.size;
            items_.push_back(it);
        }
        w.EndArray();
        w.EndObject();
        list_.assign(sb.GetString(), sb.GetSize());
        if (!WriteList("newfilelist.json")) return Fail(kVersionErrWrite);
        return Going;
    }

    Outcome Finish() {
        // No list may name archives that are replaced only in part.
        std::error_code ec;
        fs::remove(fs::path(save_) / "oldfilelist.json", ec);
        if (ec) return Fail(kVersionErrWrite);
        for (const Item& it : items_) {
            fs::rename(Part(it), fs::path(save_) / it.name, ec);
            if (ec) return Fail(kVersionErrWrite);
        }
        // Written last, so the list appears only after each archive it names has its final name.
        if (!WriteList("oldfilelist.json")) return Fail(kVersionErrWrite);
        // The temporary files have been renamed by now; with no items left, the later Discard has
        // nothing to remove.
        items_.clear();
        return Finished;
    }

    bool WriteList(const char* name) const {
        const fs::path path = fs::path(save_) / name, part = fs::path(save_) / (std::string(name) + ".download");
        {
            // The block closes the stream, and so flushes it, before the rename puts the list in
            // place.
            std::ofstream f(part, std::ios::binary | std::ios::trunc);
            if (!f.write(list_.data(), (std::streamsize)list_.size())) return false;
        }
        std::error_code ec;
        fs::rename(part, path, ec);
        return !ec;
    }

    Outcome Fail(unsigned code) {
        code_ = code;
        Discard();
        return Failed;
    }

    // Removes what a download left half done.
    void Discard() {
        // The streams are closed before their files are removed. Removing a missing file is no
        // error, so archives not yet begun or already renamed need no special case.
        in_.close();
        out_.close();
        std::error_code ec;
        for (const Item& it : items_) fs::remove(Part(it), ec);
        items_.clear();
    }

    std::string folder_, save_, list_;
    std::vector<Item> items_;
    size_t index_ = 0;
    bool started_ = false;
    std::ifstream in_;
    std::ofstream out_;
    unsigned long long copied_ = 0, total_ = 0, done_ = 0;
    unsigned code_ = 0;
};

class VersionMgr final : public IVersionMgr {
public:
    ~VersionMgr() override { nubin::Drop(this); }

    bool Init(const void* block, unsigned size) override {
        if (!block || size < 12) return false;
        const auto* b = static_cast<const unsigned char*>(block);
        uintptr_t cb = 0;
        std::memcpy(&cb, b, sizeof cb < 8 ? sizeof cb : 8);
        uint32_t len = (uint32_t)b[8] | ((uint32_t)b[9] << 8) | ((uint32_t)b[10] << 16) | ((uint32_t)b[11] << 24);
        // size is at least 12 here, so the subtraction cannot wrap; a block of 112 bytes allows a
        // text of up to 100.
        if (!cb || len == 0 || len > size - 12) return false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // Recorded before the script can refuse, so LastVersionConfig also shows the text of a
            // refused Init.
            g_lastConfig.assign(reinterpret_cast<const char*>(b + 12), len);
        }
        script_ = script();
        if (script_.refuseInit) return false;
        savePath_ = configSavePath(std::string(reinterpret_cast<const char*>(b + 12), len));
        callback_ = reinterpret_cast<IVersionMgrCallback*>(cb);
        // A default VersionStep is a success. Without it the Updating phase would read from an
        // empty list.
        if (script_.steps.empty()) script_.steps.push_back(VersionStep{});
        return true;
    }
    bool CheckVersionUpdate() override {
        if (!callback_ || phase_ != Idle) return false;
        phase_ = Checking;
        return true;
    }
    bool SetNextAction(bool goOn) override {
        if (!callback_) return false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_goOns++;
        }
        if (!goOn) {
            phase_ = Done;
            return true;
        }
        // Kept for a caller that goes on before the information was reported; Poll then passes
        // from Checking straight to Updating.
        goOn_ = true;
        if (phase_ == Informed) phase_ = Updating;
        return true;
    }
    // The phase changes before the callbacks are delivered at the end, so an OnGetNewVersionInfo
    // that calls SetNextAction(true) finds Informed and moves on to Updating. busy is settled
    // earlier: the Poll that reports the success still returns true, and the next one returns
    // false.
    bool Poll() override {
        if (!callback_) return false;
        bool busy = true;
        IVersionMgrCallback* cb = callback_;
        switch (phase_) {
            case Idle:
            case Done: busy = false; break;
            case Checking: {
                IVersionMgrCallback::_tagVersionInfo info{};
                info.hasNewVersion = script_.newVersion ? 1 : 0;
                std::snprintf(info.versionText, sizeof info.versionText, "%s", script_.newVersion ? "next" : "current");
                // The lambda holds copies, because with manual update on it runs after this Poll
                // has returned.
                nubin::Post(this, [cb, info] { cb->OnGetNewVersionInfo(info); });
                phase_ = goOn_ ? Updating : Informed;
                break;
            }
            case Informed: break;
            case Updating: {
                if (!script_.updateFolder.empty()) {
                    DownloadStep(cb);
                    break;
                }
                const VersionStep s = script_.steps[step_++];
                switch (s.kind) {
                    case VersionStep::Progress:
                        nubin::Post(this, [cb, s] { cb->OnProgress(s.stage, s.total, s.done); });
                        break;
                    case VersionStep::Message:
                        nubin::Post(this, [cb, s] { cb->OnActionMsgArrive(s.text.c_str()); });
                        break;
                    case VersionStep::Error:
                        nubin::Post(this, [cb, s] { cb->OnError(s.stage, s.code); });
                        phase_ = Done;
                        break;
                    case VersionStep::Success:
                        nubin::Post(this, [cb] { cb->OnSuccess(); });
                        phase_ = Done;
                        break;
                }
                // A script may end without an error or success step; leaving Updating after the
                // last step keeps the next Poll from reading past the end.
                if (step_ >= script_.steps.size() && phase_ == Updating) phase_ = Done;
                break;
            }
        }
        nubin::DeliverIfAutomatic();
        return busy;
    }
    void Uninit() override {
        // Queued callbacks hold the raw callback pointer, so they must be gone before the caller
        // deletes its callback object.
        nubin::Drop(this);
        download_.reset();
        callback_ = nullptr;
        phase_ = Idle;
    }

private:
    // One archive of 300000 bytes takes four steps: the list is read (progress 0), then progress
    // 262144, progress 300000, and the success. The numbers are copied out first, since download_
    // may be gone when the callbacks run.
    void DownloadStep(IVersionMgrCallback* cb) {
        if (!download_) download_ = std::make_unique<Download>(script_.updateFolder, savePath_);
        const Download::Outcome o = download_->Step();
        const unsigned long long total = download_->total(), done = download_->done();
        if (o == Download::Failed) {
            const unsigned code = download_->code();
            nubin::Post(this, [cb, code] { cb->OnError(IVersionMgrCallback::VS_DownloadPlix, code); });
        } else if (o == Download::Finished) {
            nubin::Post(this, [cb] { cb->OnSuccess(); });
        } else {
            nubin::Post(this, [cb, total, done] { cb->OnProgress(IVersionMgrCallback::VS_DownloadPlix, total, done); });
        }
        if (o != Download::Going) {
            download_.reset();
            phase_ = Done;
        }
    }

    enum Phase { Idle, Checking, Informed, Updating, Done };
    VersionScript script_;
    IVersionMgrCallback* callback_ = nullptr;
    Phase phase_ = Idle;
    bool goOn_ = false;
    size_t step_ = 0;
    std::string savePath_;
    std::unique_ptr<Download> download_;
};

}  // namespace

void SetVersionScript(const VersionScript& s) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script = s;
}

// Managers that have been through Init keep their own copy of the script.
void ResetVersionScript() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script = VersionScript{};
    g_lastConfig.clear();
    g_goOns = 0;
}

std::string LastVersionConfig() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastConfig;
}

int VersionGoOnCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_goOns;
}

}  // namespace vantu

vantu::IVersionMgr* CreateVersionMgr() {
    if (vantu::script().refuseCreate) return nullptr;
    return new vantu::VersionMgr;
}

void ReleaseVersionMgr(vantu::IVersionMgr** mgr) {
    if (!mgr) return;
    // Deleting a null pointer does nothing, so a pointer already cleared may be passed again.
    delete *mgr;
    *mgr = nullptr;
}
