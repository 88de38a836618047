// The player record's files: choosing the record at start, loading, saving and the reset.
#include "Record/GameRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/PlatRandom.h"
#include "Common/ProgramConstants.h"
#include "Record/AchieveMgr.h"
#include "Record/AchieveZip.h"
#include "Record/DamagedSave.h"
#include "Record/GalleryTips.h"
#include "Record/GameRecordEnv.h"
#include "Stream/FileCallback.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileManagerSkein.h"
#include "Stream/LanguageWord.h"
#include "engine/Log.h"

namespace {

int rd16(const unsigned char* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
int32_t rd32(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void wr16(unsigned char* p, int v) {
    int16_t x = int16_t(v);
    std::memcpy(p, &x, 2);
}

// The file a save count goes to: 2 for odd counts, 1 for even ones.
int fileOfCount(int32_t count) { return (uint32_t(count) & 1u) ? 2 : 1; }

// The blob is usable in a file when its first int16 states its own length within the bounds.
bool blobFits(const std::vector<uint8_t>& blob, int minimum) {
    if (blob.size() < size_t(minimum) || blob.size() > 32767) return false;
    return rd16(blob.data()) == int(blob.size());
}

std::vector<uint8_t> emptyAchieveBlob() {
    AchieveZip zip;
    std::vector<uint8_t> out(zip.blobLength());
    if (!zip.writeBlob(out.data(), out.size())) out.clear();
    return out;
}

std::vector<uint8_t> emptyGalleryBlob() {
    std::vector<uint8_t> out(GalleryTips::kEmptyLength, 0);
    wr16(out.data(), int(out.size()));
    for (int s = 0; s < GalleryTips::kSlotCount; ++s) wr16(out.data() + 2 + 2 * s, 2);
    return out;
}

// Receives the results of the record's queued writes and passes them to the record of the moment.
// It lives for the whole process: a record that is deleted does not cancel the saves it queued.
class RecordWriteCallback : public CFileCallback {
public:
    void IOFinish(IO_OPERATION_RESULT result, unsigned taskId, void*, unsigned) override {
        if (CGameRecord* r = CGameRecord::m_sSingleton) r->WriteFinished(taskId, result == IO_WRITE_DONE);
    }
    void IODealThread(unsigned, unsigned) override {}
};

CFileCallback* writeCallback() {
    static CFileCallback* callback = new RecordWriteCallback;
    return callback;
}

}  // namespace

CGameRecord::CGameRecord() {
    m_sSingleton = this;
    // A. The newest valid file; with equal counts the first one stays.
    bool first = Loading(nullptr, 1);
    bool second = Loading(nullptr, 2);
    if (!first && !second) CleanAll();
    hourRule();
    refreshSteps2to5();
}

void CGameRecord::InstallUpdateVersionReader() {
    CFileManagerSkein::SetStoredUpdateVersionSource([] { return getInstance()->getSysSave()->updatedResVersion; });
}

CGameRecord::~CGameRecord() {
    if (GameRecordProtocol* protocol = game_record_env::protocol()) protocol->UnRegisterTasks(this);
    UnlockAllEvalution();
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

// ------------------------------------------------------------------------------------ loading

bool CGameRecord::Loading(unsigned char* data, unsigned size) {
    std::string why;
    if (data) {
        const bool accepted = acceptBuffer(data, size, &why);
        std::free(data);
        return accepted;
    }
    const int fileNo = int(size);
    CFileManagerLight* fm = game_record_env::fileManager();
    if ((fileNo != 1 && fileNo != 2) || !fm) return false;
    const char* name = kFileNames[fileNo - 1];
    void* got = nullptr;
    size = fm->ReadCacheSyncGuarded(name, nullptr, 0, 0, 0, 0).Take(&got);
    data = static_cast<unsigned char*>(got);
    if (!data) {
        // Nothing read: no file, or something under the name that is not a readable file.
        const std::string onDisk = fm->CacheFileOnDisk(name);
        if (!onDisk.empty()) {
            std::error_code ec;
            if (std::filesystem::is_directory(onDisk, ec)) {
                damaged_save::reportUnreadable(name, "it is a folder, not a file");
            } else if (std::filesystem::file_size(onDisk, ec) == 0 && !ec) {
                damaged_save::keep(*fm, name, nullptr, 0, "the file is empty");
            } else {
                damaged_save::reportUnreadable(name, "it cannot be read");
            }
        }
        return false;
    }
    // The bytes as they lie on disk, for the copy kept of a damaged file (the checks unscramble
    // the buffer in place).
    const std::vector<unsigned char> asOnDisk(data, data + size);
    const bool accepted = acceptBuffer(data, size, &why);
    std::free(data);
    if (accepted) {
        m_verifiedFile = fileNo;
    } else if (!why.empty()) {
        damaged_save::keep(*fm, name, asOnDisk.data(), asOnDisk.size(), why);
    }
    return accepted;
}

// B. The size comes first: nothing is unscrambled or summed in a buffer that cannot hold the
// layout. Then the check value, the version, and every length of the tail against its place.
// A buffer that fails a check gets the check in `why`; one from a newer version or older than the
// record loaded is refused without it (neither is damaged).
bool CGameRecord::acceptBuffer(unsigned char* data, unsigned size, std::string* why) {
    auto refuse = [&](std::string text) {
        *why = std::move(text);
        return false;
    };
    const std::string bytes = std::to_string(size) + " bytes";
    if (size < kMinFileSize)
        return refuse(size == 0
                          ? "the file is empty"
                          : "shorter than any record (" + bytes + ", at least " + std::to_string(kMinFileSize) + ")");
    if (data[0] == kVersion && size > kMaxFileSize) return refuse("longer than any record (" + bytes + ")");
    ExtraPileUpDecrypt(size - 7, reinterpret_cast<char*>(data) + 7, program_constants::kSaveRecordScrambleKey);
    if (!CheckCRCFull(data, size, 9, 3)) return refuse("its check value does not match its bytes");
    if (data[0] >= kFutureVersion) {
        m_futureSave = 0;  // written by a newer version: saving stays blocked until the user agrees
        engine::log("player record: a record of version %d is kept from being written over", int(data[0]));
        return false;
    }
    if (data[0] != kVersion)
        return refuse("record version " + std::to_string(int(data[0])) + ", not " + std::to_string(int(kVersion)));

    const size_t pageAt = kImageSize;
    const int pageLen = rd16(data + pageAt);
    if (pageLen < 2 || pageLen > int(kPageBufferSize) + 1 || pageAt + size_t(pageLen) + 2 > size)
        return refuse("its page address length " + std::to_string(pageLen) + " does not fit");
    const size_t achieveAt = pageAt + size_t(pageLen);
    const int achieveLen = rd16(data + achieveAt);
    if (achieveLen < kMinAchieveBlob || achieveAt + size_t(achieveLen) + 2 > size)
        return refuse("its achievement length " + std::to_string(achieveLen) + " does not fit");
    const size_t galleryAt = achieveAt + size_t(achieveLen);
    const int galleryLen = rd16(data + galleryAt);
    if (galleryLen < kMinGalleryBlob || galleryAt + size_t(galleryLen) >= size)
        return refuse("its gallery length " + std::to_string(galleryLen) + " does not fit");
    const size_t countAt = galleryAt + size_t(galleryLen);
    const unsigned n = data[countAt];
    if (n > unsigned(kMaxHistory) || size != countAt + 1 + sizeof(_STAGE_PLAY) * n)
        return refuse("its " + std::to_string(n) + " play entries do not match its length (" + bytes + ")");
    if (m_loaded && !(rd32(data + offsetof(_SAVE_INFO, saveCount)) > m_save.saveCount)) return false;

    m_loaded = true;
    std::memcpy(&m_save, data, kImageSize);
    // Names are read as texts everywhere: each ends inside its 25 bytes.
    m_save.playerName[sizeof m_save.playerName - 1] = 0;
    for (auto& e : m_save.evalutions)
        for (auto& row : e.rankNames) row[sizeof row - 1] = 0;
    std::memcpy(m_pageUrl, data + pageAt + 2, size_t(pageLen) - 2);
    m_pageUrl[pageLen - 2] = 0;
    m_achieveBlob.assign(data + achieveAt, data + achieveAt + achieveLen);
    m_galleryBlob.assign(data + galleryAt, data + galleryAt + galleryLen);
    m_ring.reset();
    if (n > 0) {
        makeRing();
        std::memcpy(ringSlot(1), data + countAt + 1, sizeof(_STAGE_PLAY) * n);
        setHead(1);
        setTail(int(n) + 1);
    }
    // Scores wait only for the tables ranked online (2 to 11): a mark of another table is never
    // answered, and scores due with none of them marked would hold the online jobs for good.
    constexpr uint16_t kOnlineTables = 0x0FFC;
    if (m_save.reportPending & ~kOnlineTables) m_save.reportPending = uint16_t(m_save.reportPending & kOnlineTables);
    if ((flags() & sys_flags::kScoresToSend) && m_save.reportPending == 0) {
        engine::log("player record: scores marked as due for no online table; the mark is cleared");
        setFlags(flags() & ~sys_flags::kScoresToSend);
    }
    // Every start plays music and effects at level 10 with 3D sound on, whatever was saved.
    uint64_t f = flags();
    f = sys_flags::withField(f, sys_flags::kMusicShift, 4, 10);
    f = sys_flags::withField(f, sys_flags::kEffectShift, 4, 10);
    setFlags(f & ~sys_flags::kSound3DOff);
    return true;
}

unsigned CGameRecord::Compatible(unsigned char** data, unsigned size) {
    if (data && *data && size > 0 && (*data)[0] >= kFutureVersion) m_futureSave = 0;
    return size;
}

// ------------------------------------------------------------------------------------- saving

bool CGameRecord::Saving(bool sync) {
    if (!m_ready) return false;
    applyLanguage();
    if (m_futureSave >= 0) return false;
    CFileManagerLight* fm = game_record_env::fileManager();
    if (!fm) {
        engine::log("player record: no file manager, nothing saved");
        return false;
    }

    // The blobs first: a blob that would not read back refuses the save before anything changes.
    std::vector<uint8_t> achieve;
    if (AchieveMgr* am = AchieveMgr::m_sSingleton) {
        am->leadout(achieve, 0);
    } else {
        achieve = m_achieveBlob.empty() ? emptyAchieveBlob() : m_achieveBlob;
    }
    std::vector<uint8_t> gallery;
    if (GalleryTips* gt = GalleryTips::m_sSingleton) {
        const uint8_t* lent = nullptr;
        const int g = gt->LeadToFile(&lent);
        if (lent && g > 0) gallery.assign(lent, lent + g);
    } else {
        gallery = m_galleryBlob.empty() ? emptyGalleryBlob() : m_galleryBlob;
    }
    if (!blobFits(achieve, kMinAchieveBlob) || !blobFits(gallery, kMinGalleryBlob)) {
        engine::log("player record: achievement or gallery blob does not fit the file, nothing saved");
        return false;
    }

    m_save.resVersion = uint16_t(fm->getDynamicVersion());
    int32_t count = int32_t(uint32_t(m_save.saveCount) + 1u);
    if (fileOfCount(count) == m_verifiedFile) count = int32_t(uint32_t(count) + 1u);  // keep the only valid copy
    m_save.saveCount = count;
    if (GameRecordStageView* v = game_record_env::stageView()) m_save.stageModelBits = v->keptBits();

    const size_t pageLen = std::strlen(m_pageUrl) + 2;
    const int head = historyHead(), tail = historyTail();
    const size_t entries = m_ring && tail > head ? size_t(tail - head) : 0;
    const size_t total = kImageSize + pageLen + achieve.size() + gallery.size() + 1 + sizeof(_STAGE_PLAY) * entries;
    // malloc'ed: a queued write takes the buffer over.
    unsigned char* const buf = static_cast<unsigned char*>(std::malloc(total));
    if (!buf) return false;
    unsigned char* p = buf;
    std::memcpy(p, &m_save, kImageSize);
    p += kImageSize;
    wr16(p, int(pageLen));
    std::memcpy(p + 2, m_pageUrl, pageLen - 2);
    p += pageLen;
    std::memcpy(p, achieve.data(), achieve.size());
    p += achieve.size();
    std::memcpy(p, gallery.data(), gallery.size());
    p += gallery.size();
    *p++ = uint8_t(entries);
    if (entries) std::memcpy(p, ringSlot(head), sizeof(_STAGE_PLAY) * entries);

    SetCRCFull(buf, unsigned(total), 9, 3);
    std::memcpy(&m_save.checksum, buf + 3, 4);
    ExtraPileUpEncrypt(unsigned(total - 7), reinterpret_cast<char*>(buf) + 7,
                       program_constants::kSaveRecordScrambleKey);
    game_record_env::platform().SendOnlineSaving(buf, int(total));

    const int file = fileOfCount(count);
    const char* name = kFileNames[file - 1];
    if (!sync && !fm->CheckAsyncTaskFull()) {
        const unsigned id = fm->WriteCacheAsyncAuto(name, buf, unsigned(total), writeCallback(), 0, -1);
        if (!id) {
            engine::log("player record: queuing %s failed", name);
            return false;
        }
        m_pendingWrites.emplace_back(id, file);
        return true;
    }
    // Queued saves are older than this one: none of them may land after it.
    if (!m_pendingWrites.empty()) {
        fm->CancelAsyncTask(writeCallback());
        m_pendingWrites.clear();
    }
    const bool written = fm->WriteCacheSync(name, buf, unsigned(total), 0, -1) != 0;
    std::free(buf);
    if (!written) {
        engine::log("player record: writing %s failed", name);
        return false;
    }
    m_verifiedFile = file;
    return true;
}

void CGameRecord::WriteFinished(unsigned taskId, bool written) {
    for (auto it = m_pendingWrites.begin(); it != m_pendingWrites.end(); ++it) {
        if (it->first != taskId) continue;
        const int file = it->second;
        m_pendingWrites.erase(it);
        if (written) {
            m_verifiedFile = file;
        } else {
            engine::log("player record: writing %s failed", kFileNames[file - 1]);
        }
        return;
    }
}

// -------------------------------------------------------------------------------------- reset

void CGameRecord::CleanAll() {
    m_save.version = kVersion;
    m_save.chapterProgress = 1;
    m_save.lastStage = 2;
    if (const int marked = instantSnapStage()) engine::log("snapshot: mark cleared, stage %d", marked);
    uint64_t f = flags();
    f &= ~(0x1Full << 17);  // bits 17 to 21
    f &= ~(0xFFull << 37);  // bits 37 to 44
    setFlags(f | sys_flags::kUnlockPending | sys_flags::kResetMark);
    if (m_loaded) {
        // A player exists: only the grades, kills, kill marks and goals of the tables go.
        for (auto& e : m_save.evalutions) {
            e.grade = 0;
            e.bestKills = 0;
            e.killMark = 0;
            e.goalMask = 0;
        }
    } else {
        unsigned char* raw = reinterpret_cast<unsigned char*>(&m_save);
        std::memset(raw + 9, 0, 16);   // updatedResVersion, saveCount, netUpdateTime
        std::memset(raw + 145, 0, 8);  // reportPending, reserved, snapshotChecksum
        setFlags(sys_flags::kNewPlayer);
        std::memset(raw + 41, 0, 65);
        // The file layer's device id buffer holds 32 bytes, zero after the id: a short id is
        // padded with zeros.
        const unsigned char* uuid = CFileManagerLight::getDeviceUUID();
        if (uuid) {
            std::memcpy(m_save.deviceId, uuid, sizeof m_save.deviceId);
        } else {
            std::memset(m_save.deviceId, 0, sizeof m_save.deviceId);
        }
        RollName();
        std::memset(m_save.evalutions, 0, sizeof m_save.evalutions);
        for (auto& e : m_save.evalutions)
            for (auto& row : e.rankNames) std::snprintf(row, sizeof row, "%s", "amateur");
    }
    UpdateStageInfo(false);
}

void CGameRecord::applyLanguage() {
    if (CLanguageWord* lw = CLanguageWord::m_sSingleton)
        lw->Reset(unsigned(sys_flags::field(flags(), sys_flags::kLanguageShift, 5)));
}

void CGameRecord::setPageUrl(const char* url) { std::snprintf(m_pageUrl, sizeof m_pageUrl, "%s", url ? url : ""); }

// ------------------------------------------------------------------------------- history ring

void CGameRecord::makeRing() {
    m_ring = std::make_unique<_STAGE_PLAY[]>(kRingSlots);
    std::memset(m_ring.get(), 0, sizeof(_STAGE_PLAY) * kRingSlots);
    setHead(1);
    setTail(1);
}

int CGameRecord::historyHead() const {
    if (!m_ring) return 1;
    return rd16(reinterpret_cast<const unsigned char*>(&m_ring[0]) + 2);
}

int CGameRecord::historyTail() const {
    if (!m_ring) return 1;
    return rd16(reinterpret_cast<const unsigned char*>(&m_ring[0]) + 4);
}

void CGameRecord::setHead(int v) { wr16(reinterpret_cast<unsigned char*>(&m_ring[0]) + 2, v); }
void CGameRecord::setTail(int v) { wr16(reinterpret_cast<unsigned char*>(&m_ring[0]) + 4, v); }

const _STAGE_PLAY* CGameRecord::historyEntry(int slot) const {
    if (!m_ring || slot < historyHead() || slot >= historyTail()) return nullptr;
    return &m_ring[size_t(slot)];
}

bool CGameRecord::appendHistory(const _STAGE_PLAY& entry) {
    if (!m_ring) makeRing();
    int head = historyHead(), tail = historyTail();
    if (head == tail) {
        head = tail = 1;
    } else if (tail >= kRingSlots) {
        if (head <= 1) return false;  // 99 entries pending: the new one is dropped
        std::memmove(ringSlot(1), ringSlot(head), sizeof(_STAGE_PLAY) * size_t(tail - head));
        tail = tail - head + 1;
        head = 1;
    }
    *ringSlot(tail) = entry;
    setHead(head);
    setTail(tail + 1);
    return true;
}
