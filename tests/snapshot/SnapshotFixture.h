/*
 * Gives each snapshot test a scratch folder, a file manager over it and a player record booted
 * from the files there. play() opens a stage and moves the game tick; snapshotOf() then lets the
 * hub copy a prepared root and calls instant_save::take, which asks the record and the hub whether
 * a snapshot is due and writes the file. A test can spoil that file on disk, and restartFiles()
 * followed by boot() drops what was in memory, so that what is seen afterwards comes from disk.
 * The log sink, clock, file faults and environment pointers are process-wide, so SetUp and
 * TearDown handle them as a pair.
 */
#pragma once
// A files directory behind the Java stand-ins, a file manager over it, a player record started
// as the boot task starts it, a stage model and a stage in play that fills the root record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Android/JniBridge.h"
#include "Protocol/SaveRecords.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Record/InstantSave.h"
#include "Record/InstantSaveRoot.h"
#include "Stream/FileFault.h"
#include "Stream/FileManagerLight.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "clock/Clock.h"
#include "engine/Log.h"
#include "tests/save_records/RecordWalk.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/RecordFolders.h"
#include "tests/support/ScratchFolder.h"

// Holds the few values that matter here as plain fields, with setters that store what the record
// writes back. The scores and kill figures are constants, and a score that is set is discarded.
struct SnapStageModel : GameRecordStageView {
    int id = 3, played = 0;
    uint32_t kept = 0, tick = 0;
    int stageId() const override { return id; }
    void setStageId(int v) override { id = v; }
    int stageState() const override { return 0; }
    int completeScore() const override { return 0; }
    void setCompleteScore(int) override {}
    int completeKill() const override { return 0; }
    int maxCombo() const override { return 0; }
    int leftHP() const override { return 0; }
    int mistakeKill() const override { return 0; }
    int unsoulKill() const override { return 0; }
    int durationPlayed() const override { return played; }
    void setDurationPlayed(int v) override { played = v; }
    std::vector<int> killCounts() const override { return {10, 12}; }
    std::vector<int> killWanted() const override { return {}; }
    bool goalReached(int) const override { return false; }
    uint32_t keptBits() const override { return kept; }
    void setKeptBits(uint32_t b) override { kept = b; }
    uint32_t gameTick() const override { return tick; }
};

// The stage hub's side of taking a snapshot; fill decides what goes into the root.
struct SnapStage : InstantSaveStage {
    // Both default to true, so unless a test changes them the stage, the play time and the open
    // play decide whether a snapshot is due.
    bool scene = true, camera = true;
    std::function<bool(pelmobile::City_Serialize_Infos&)> fill = [](pelmobile::City_Serialize_Infos&) { return true; };
    int filled = 0;
    bool playSceneExists() const override { return scene; }
    bool cameraRestore() const override { return camera; }
    bool Serialization(pelmobile::City_Serialize_Infos& root) override {
        // Counted so that a test can show the gate refused before the root was asked for.
        ++filled;
        return fill(root);
    }
};

// The root lives on the heap because it is very large: a full one packs to more than a million
// bytes. construct() has to run before the filler. Tests pass different seeds where they need to
// tell two roots apart.
inline std::unique_ptr<pelmobile::City_Serialize_Infos> makeRoot(bool full, uint32_t seed = 7) {
    auto r = std::make_unique<pelmobile::City_Serialize_Infos>();
    r->construct();
    recordwalk::Filler f(full, seed);
    recordwalk::fill(*r, f);
    return r;
}

// Compares raw bytes, unused list slots and padding included, which is stricter than going field
// by field. The presence marks are cleared first so that they do not count, and this changes both
// arguments.
inline bool sameRoot(pelmobile::City_Serialize_Infos& a, pelmobile::City_Serialize_Infos& b) {
    recordwalk::clearPresence(a);
    recordwalk::clearPresence(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        stream_fault::disarm();
        // The sink captures this fixture, so TearDown must put the previous one back before the
        // object goes away.
        previousSink = engine::setLogSink([this](const std::string& line) { logs.push_back(line); });
        platform::clock::useSimulated(1767225600LL * 1000000, 0);
        root = test_support::scratchFolder("snapshot");
        test_support::prepareJavaFolders(root);
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        restartFiles();
        game_record_env::setStageView(&model);
        boot();
    }
    void TearDown() override {
        stream_fault::disarm();
        test_support::releaseRecordFiles(record, fm, root);
        platform::clock::useReal();
        engine::setLogSink(previousSink);
    }
    void restartFiles() {
        // The environment keeps a plain pointer to the manager. It is cleared first because
        // assigning fm destroys the old manager, and set again once the new one exists.
        game_record_env::setFileManager(nullptr);
        fm = test_support::newFileManager();
        game_record_env::setFileManager(fm.get());
    }
    // A new record from the files, as the boot task starts it (CloudLoad checks the snapshot).
    CGameRecord& boot() {
        // The old record is destroyed before the new one is built; a plain assignment would
        // construct the second while the first was still alive.
        record.reset();
        record = std::make_unique<CGameRecord>();
        record->CloudLoad();
        record->UpdateStageInfo(true);
        return *record;
    }
    // A stage played for `seconds` of game time.
    void play(int stage, int seconds) {
        model.id = stage;
        model.played = 0;
        model.tick = 0;
        // The play starts at tick 0 and the tick jumps afterwards, so the elapsed time is exact:
        // play(3, 30) ends at tick 30000.
        record->iDataStart();
        model.tick = uint32_t(seconds) * 1000u;
    }
    // Plays stage `stage` past the gate and writes a snapshot of `filled`.
    instant_save::TakeResult snapshotOf(int stage, const pelmobile::City_Serialize_Infos& filled) {
        // 30 seconds is well past the gate, which refuses 18 and accepts 19.
        play(stage, 30);
        // The hub keeps this function after the call returns, and it refers to the caller's root.
        // A later take needs a new fill if that root is gone by then.
        hub.fill = [&filled](pelmobile::City_Serialize_Infos& r) {
            std::memcpy(static_cast<void*>(&r), &filled, sizeof r);
            return true;
        };
        return instant_save::take(*record, hub);
    }
    std::filesystem::path snapPath() const { return root / "files" / instant_save::kFileName; }
    bool snapExists() const { return std::filesystem::exists(snapPath()); }
    std::vector<uint8_t> snapBytes() const {
        std::ifstream f(snapPath(), std::ios::binary);
        // A file that cannot be opened gives an empty vector, the same as an empty file;
        // snapExists() tells the two apart.
        if (!f) return {};
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
    }
    void putSnap(const std::vector<uint8_t>& bytes) {
        std::ofstream(snapPath(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::filesystem::path root;
    std::unique_ptr<CFileManagerLight> fm;
    std::unique_ptr<CGameRecord> record;
    SnapStageModel model;
    SnapStage hub;
    std::vector<std::string> logs;
    engine::LogSink previousSink;
};
