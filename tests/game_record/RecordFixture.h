/*
 * Gives the record tests a record running on simulated surroundings: a scratch files folder, a
 * file manager, a stage model, a clock and captured log lines. FilePlan builds the plain bytes of
 * a record file, sealed() adds the check value and scrambles them, putFile() stores them, and
 * boot() starts a new CGameRecord that reads them. boot() destroys the record before it, so
 * references taken from that one end there. A test that acts as a restarted game calls
 * restartFiles() first to replace the file manager.
 */
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Common/PlatRandom.h"
#include "Common/ProgramConstants.h"
#include "Platform/Android/JniBridge.h"
#include "Record/AchieveMgr.h"
#include "Record/GalleryTips.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Stream/FileFault.h"
#include "Stream/FileManagerLight.h"
#include "Stream/LanguageWord.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "clock/Clock.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/RecordFolders.h"
#include "tests/support/ScratchFolder.h"

// The stage model's values as a test sets them.
struct FakeStage : GameRecordStageView {
    int id = 2, state = 10, score = 0, kills = 0, combo = 0, hp = 0, mistakes = 0, unsoul = 0, played = 0;
    std::vector<int> counts{10, 12, 15, 20, 25};
    std::vector<int> wanted;
    std::set<int> reached;
    uint32_t kept = 0;
    uint32_t tick = 0;

    int stageId() const override { return id; }
    void setStageId(int v) override { id = v; }
    int stageState() const override { return state; }
    int completeScore() const override { return score; }
    void setCompleteScore(int v) override { score = v; }
    int completeKill() const override { return kills; }
    int maxCombo() const override { return combo; }
    int leftHP() const override { return hp; }
    int mistakeKill() const override { return mistakes; }
    int unsoulKill() const override { return unsoul; }
    int durationPlayed() const override { return played; }
    void setDurationPlayed(int v) override { played = v; }
    std::vector<int> killCounts() const override { return counts; }
    std::vector<int> killWanted() const override { return wanted; }
    bool goalReached(int g) const override { return reached.count(g) != 0; }
    uint32_t keptBits() const override { return kept; }
    void setKeptBits(uint32_t b) override { kept = b; }
    uint32_t gameTick() const override { return tick; }
};

// Plain bytes of a record file as the layout gives them, before the check value and scrambling.
struct FilePlan {
    int32_t count = 1;
    uint8_t version = 29;
    int8_t chapter = 1;
    std::string name = "player";
    std::string page = "";
    // A length of 6, low byte first, that counts its own two bytes, then four zero bytes: the
    // smallest blob the record accepts.
    std::vector<uint8_t> achieve{6, 0, 0, 0, 0, 0};
    std::vector<uint8_t> gallery;
    std::vector<_STAGE_PLAY> history;

    // The image struct comes first as raw bytes, then page, achievements, gallery, history count
    // and entries, with no gaps. The parts are found by their lengths alone, so order and lengths
    // must match what the record reads.
    std::vector<uint8_t> plain() const {
        _SAVE_INFO img{};
        img.version = version;
        img.saveCount = count;
        img.chapterProgress = chapter;
        img.lastStage = 2;
        img.sysFlags = 0x9F00002203ull;
        std::snprintf(img.playerName, sizeof img.playerName, "%s", name.c_str());
        std::vector<uint8_t> out(sizeof img);
        std::memcpy(out.data(), &img, sizeof img);
        // The stored length counts its own two bytes and no terminator follows the text: an empty
        // page gives 2, a page of 29 characters 31.
        put16(out, int(page.size() + 2));
        out.insert(out.end(), page.begin(), page.end());
        out.insert(out.end(), achieve.begin(), achieve.end());
        std::vector<uint8_t> g = gallery;
        if (g.empty()) {
            g.assign(16, 0);
            g[0] = 16;
            for (int s = 0; s < 7; ++s) g[2 + 2 * s] = 2;
        }
        out.insert(out.end(), g.begin(), g.end());
        out.push_back(uint8_t(history.size()));
        for (const auto& e : history) {
            const auto* b = reinterpret_cast<const uint8_t*>(&e);
            out.insert(out.end(), b, b + sizeof e);
        }
        return out;
    }
    static void put16(std::vector<uint8_t>& v, int x) {
        v.push_back(uint8_t(x & 0xFF));
        v.push_back(uint8_t((x >> 8) & 0xFF));
    }
};

// The plan of a file of the save count and player name, the rest as the layout's defaults.
inline FilePlan plan(int32_t count, const std::string& name) {
    FilePlan p;
    p.count = count;
    p.name = name;
    return p;
}

// Check value and scrambling, as the record writes them.
inline std::vector<uint8_t> sealed(std::vector<uint8_t> plain) {
    CommonDOVLib lib;
    // The check value is taken over the plain bytes and must be set first; scrambling afterwards
    // leaves the first 7 bytes as they are. The vector came by value, so the caller's plain bytes
    // stay usable.
    lib.SetCRCFull(plain.data(), unsigned(plain.size()), 9, 3);
    // Below 7 bytes the unsigned subtraction would wrap to a huge length. With 8 bytes, one is
    // scrambled.
    if (plain.size() > 7)
        lib.ExtraPileUpEncrypt(unsigned(plain.size() - 7), reinterpret_cast<char*>(plain.data()) + 7,
                               program_constants::kSaveRecordScrambleKey);
    return plain;
}

// Room for at least one byte is asked for, as malloc(0) may return null and an empty record would
// then look like no buffer at all.
inline unsigned char* mallocCopy(const std::vector<uint8_t>& v) {
    auto* p = static_cast<unsigned char*>(std::malloc(v.size() ? v.size() : 1));
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
    return p;
}

// A files directory behind the Java stand-ins, a file manager over it installed for the record,
// a stage model, and the simulated clock.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        stream_fault::disarm();
        logs.clear();
        // The sink captures this fixture, so TearDown has to put the previous one back before the
        // object goes away.
        previousSink = engine::setLogSink([this](const std::string& line) { logs.push_back(line); });
        // Midnight UTC on 2026-01-01, in microseconds. The names of kept copies are made from this
        // time, so a changed value breaks the tests that spell them out.
        platform::clock::useSimulated(1767225600LL * 1000000, 0);
        PlatRandomForgetSeeds();
        PlatInitRand(7);
        root = test_support::scratchFolder("record");
        test_support::prepareJavaFolders(root);
        // The error log goes beside the record's files.
        previousWritable = engine::FileUtils::getInstance()->getWritablePath();
        engine::FileUtils::getInstance()->setWritablePath((root / "files").string());
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        restartFiles();
        game_record_env::setStageView(&stage);
    }
    void TearDown() override {
        stream_fault::disarm();
        test_support::releaseRecordFiles(record, fm, root);
        platform::clock::useReal();
        engine::setLogSink(previousSink);
        engine::FileUtils::getInstance()->setWritablePath(previousWritable);
    }
    // A new file manager over the same directory (the restart after a crash), with its file
    // thread running unless asked not to.
    void restartFiles(bool fileThread = true) {
        // Queued tasks are finished first, and the record environment's pointer is cleared before
        // the manager is destroyed, so it never points to a dead one. The reset ahead of the new
        // manager keeps two from existing at once.
        settle();
        game_record_env::setFileManager(nullptr);
        fm.reset();
        fm = test_support::newFileManager();
        if (fileThread) fm->ReadSystemStart();
        game_record_env::setFileManager(fm.get());
    }
    // Lets the file thread finish the queued tasks and delivers their results, as frames would.
    void settle() {
        if (!fm || !fm->IsTHStarted()) return;
        // The round limit ends the wait if a task never finishes. The call after the loop delivers
        // results that came in after the last round had looked.
        for (int i = 0; i < 4000 && fm->AsyncTaskCount() > 0; ++i) {
            fm->ReadSystemVsync();
            platform::clock::sleepMicros(500);
        }
        fm->ReadSystemVsync();
    }
    // A new record, started as the boot task starts it.
    CGameRecord& boot(bool ready = true) {
        settle();
        // Destroyed before the new one is made, since the assignment alone would build the second
        // record while the first still lived.
        record.reset();
        record = std::make_unique<CGameRecord>();
        record->CloudLoad();
        if (ready) record->UpdateStageInfo(true);
        return *record;
    }
    std::filesystem::path path(int file) const { return root / "files" / CGameRecord::kFileNames[file - 1]; }
    void putFile(int file, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(root / "files");
        std::ofstream(path(file), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> fileBytes(int file) const {
        std::ifstream f(path(file), std::ios::binary);
        // A missing file reads as no bytes, the same as an empty one; exists() tells the two
        // apart.
        if (!f) return {};
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
    }
    bool exists(int file) const { return std::filesystem::exists(path(file)); }
    // The copies kept of damaged files of the name, as name -> bytes.
    std::map<std::string, std::vector<uint8_t>> keptCopies(const std::string& name) const {
        std::map<std::string, std::vector<uint8_t>> out;
        std::error_code ec;
        // With the error code a missing folder gives no entries and so an empty map, not an
        // exception.
        for (const auto& e : std::filesystem::directory_iterator(root / "files", ec)) {
            const std::string leaf = e.path().filename().string();
            if (leaf.rfind(name + ".damaged-", 0) != 0) continue;
            std::vector<uint8_t> bytes(size_t(std::filesystem::file_size(e.path(), ec)));
            std::ifstream(e.path(), std::ios::binary)
                .read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
            out[leaf] = std::move(bytes);
        }
        return out;
    }
    bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }

    std::filesystem::path root;
    std::unique_ptr<CFileManagerLight> fm;
    std::unique_ptr<CGameRecord> record;
    FakeStage stage;
    std::vector<std::string> logs;
    engine::LogSink previousSink;
    std::string previousWritable;
};
