// The stage snapshot: when it is taken, writing and restoring it through the player record, and
// every way a snapshot is dropped.
#include "SnapshotFixture.h"

using instant_save::TakeResult;
using pelmobile::City_Serialize_Infos;

// Stage 3 is refused in three rows, each with one flag off, while the other refused rows have all
// flags on and fail on the stage number alone. Stages 7 and 11 are due but 8, 9 and 10 between
// them are not, so the rule is not one plain range.
TEST(SnapshotRules, WhenASnapshotIsDue) {
    struct Case {
        bool played;
        int stage;
        bool scene, camera, due;
    } cases[] = {
        {true, 2, true, true, true},   {true, 7, true, true, true},   {true, 11, true, true, true},
        {true, 9, true, true, false},  {true, 10, true, true, false}, {true, 1, true, true, false},
        {true, 8, true, true, false},  {true, 14, true, true, false}, {false, 3, true, true, false},
        {true, 3, false, true, false}, {true, 3, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(instant_save::snapshotDue(c.played, c.stage, c.scene, c.camera), c.due)
            << c.stage << " played " << c.played << " scene " << c.scene << " camera " << c.camera;
}

TEST(SnapshotRules, SealedFilesOpenOnlyWithTheirCheckValueAndVersion) {
    CommonDOVLib lib;
    std::vector<uint8_t> plain(64);
    // No two of the 64 bytes are equal, so a byte that was moved or left out would show in the
    // comparisons.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> file = plain;
    const uint32_t check = instant_save::seal(lib, file.data(), unsigned(file.size()), 700);
    // The check value is that of the plain bytes, so it can be confirmed only after the content
    // has been turned back.
    EXPECT_EQ(check, lib.CalcCRCFull(plain.data(), unsigned(plain.size()), 4));
    // The version sits in the first two bytes, low byte first: 700 is stored as 188 and 2, and 188
    // + 2 * 256 = 700.
    EXPECT_EQ(file[0] | (file[1] << 8), 700);
    EXPECT_NE(0, std::memcmp(file.data() + 4, plain.data() + 4, plain.size() - 4));

    // open() works in place, so each attempt that gets as far as the content starts from a fresh
    // copy of the sealed file.
    std::vector<uint8_t> copy = file;
    EXPECT_EQ(instant_save::open(lib, copy.data(), unsigned(copy.size()), check, 700), instant_save::Verdict::Taken);
    // The comparison starts at byte 4 because the start of the file now carries the version
    // instead of the plain bytes.
    EXPECT_EQ(0, std::memcmp(copy.data() + 4, plain.data() + 4, plain.size() - 4));
    copy = file;
    EXPECT_EQ(instant_save::open(lib, copy.data(), unsigned(copy.size()), check + 1, 700),
              instant_save::Verdict::WrongCheck);
    copy = file;
    EXPECT_EQ(instant_save::open(lib, copy.data(), unsigned(copy.size()), check, 701),
              instant_save::Verdict::OtherVersion);
    EXPECT_EQ(instant_save::open(lib, file.data(), 8, check, 700), instant_save::Verdict::TooShort);
    // The buffer really holds 64 bytes, so the length must be refused before anything is read.
    EXPECT_EQ(instant_save::open(lib, file.data(), instant_save::kMaxFileSize + 1, check, 700),
              instant_save::Verdict::TooLong);
}

TEST_F(SnapshotTest, TheGateWritesNothingTooEarlyOutsideTheMainLineOrWithoutThePlayScene) {
    // Each row breaks one condition and meets the rest; 60 seconds is used wherever time is not
    // the point.
    struct Case {
        const char* what;
        int stage, seconds;
        bool scene, camera;
    } cases[] = {
        {"18 s of play", 3, 18, true, true},       {"stage 9", 9, 60, true, true},
        {"stage 10", 10, 60, true, true},          {"no play scene", 3, 60, false, true},
        {"no camera restore", 3, 60, true, false},
    };
    for (const Case& c : cases) {
        play(c.stage, c.seconds);
        hub.scene = c.scene;
        hub.camera = c.camera;
        EXPECT_EQ(instant_save::take(*record, hub), TakeResult::NotDue) << c.what;
        EXPECT_FALSE(snapExists()) << c.what;
        EXPECT_EQ(record->instantSnapStage(), 0) << c.what;
    }
    // All five refusals came before the hub was asked to fill a root, so a snapshot that is not
    // due costs no serialization.
    EXPECT_EQ(hub.filled, 0);
    // The tick still stands at 60 seconds, and stage, scene and camera are all acceptable again,
    // so the closed play is the one reason left for NotDue.
    record->iDataRelease();
    hub.scene = hub.camera = true;
    model.id = 3;
    EXPECT_EQ(instant_save::take(*record, hub), TakeResult::NotDue);  // no open play
    // 19 seconds is the first accepted value, one above the 18 refused in the table.
    play(3, 19);
    EXPECT_EQ(instant_save::take(*record, hub), TakeResult::Written);
    EXPECT_TRUE(snapExists());
}

TEST_F(SnapshotTest, AFullRootIsWrittenAndReadBackEqualAfterARestart) {
    auto full = makeRoot(true);
    ASSERT_EQ(snapshotOf(5, *full), TakeResult::Written);
    EXPECT_EQ(record->instantSnapStage(), 5);
    const std::vector<uint8_t> bytes = snapBytes();
    // Guards the test itself: a filler that left the lists nearly empty would still compare equal
    // but prove little.
    ASSERT_GT(bytes.size(), 1000000u);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), fm->getDynamicVersion());
    const uint32_t check = record->getSysSave()->snapshotChecksum;
    EXPECT_NE(check, 0u);

    // The mark and the check value are in the record's file already: a kill now loses nothing.
    restartFiles();
    boot();
    EXPECT_EQ(record->instantSnapStage(), 5);
    EXPECT_EQ(uint32_t(record->getSysSave()->snapshotChecksum), check);
    EXPECT_TRUE(record->instantSnapHeld());

    model.id = 5;
    // Starts at a value that success does not give, so the 0 below must have been written by
    // restore().
    int rc = -1;
    std::shared_ptr<City_Serialize_Infos> back = instant_save::restore(*record, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(record->instantRestorePending());
    // The record shares ownership of the very object handed out, not a copy, until
    // releaseRestore() lets go of it.
    EXPECT_EQ(record->instantRestoreRoot(), back);
    EXPECT_TRUE(sameRoot(*full, *back));
    instant_save::releaseRestore(*record);
    EXPECT_FALSE(record->instantRestorePending());
    EXPECT_EQ(record->instantRestoreRoot(), nullptr);

    // Handed out once: the next start of the stage begins fresh.
    EXPECT_EQ(instant_save::restore(*record), nullptr);
    // Booting again shows that the cleared mark was also saved, not just changed in memory.
    boot();
    EXPECT_EQ(record->instantSnapStage(), 0);
    EXPECT_EQ(instant_save::restore(*record), nullptr);
}

TEST_F(SnapshotTest, ATypicalRootRestoresInTheSameRun) {
    auto typical = makeRoot(false, 99);
    ASSERT_EQ(snapshotOf(11, *typical), TakeResult::Written);
    // The play is closed but the record is not booted again, so the restore works from the mark
    // that the take left in memory.
    record->iDataRelease();
    model.id = 11;
    auto back = instant_save::restore(*record);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(sameRoot(*typical, *back));
}

TEST_F(SnapshotTest, TheMarkIsClearedOnDiskBeforeTheRestore) {
    auto typical = makeRoot(false);
    ASSERT_EQ(snapshotOf(4, *typical), TakeResult::Written);
    boot();
    model.id = 4;
    unsigned char* bytes = nullptr;
    // Loads the raw bytes without unpacking them, which stops at the point where a crash during
    // the restore would happen. The buffer comes from the C heap and belongs to the caller, hence
    // the free() below.
    const unsigned size = record->TriggerInstantLoad(&bytes);
    ASSERT_GT(size, instant_save::kMinFileSize);
    ASSERT_NE(bytes, nullptr);
    std::free(bytes);
    EXPECT_EQ(record->instantSnapStage(), 0);
    // A crash during the restore: the next start finds no snapshot.
    restartFiles();
    boot();
    EXPECT_EQ(record->instantSnapStage(), 0);
    EXPECT_EQ(record->TriggerInstantLoad(&bytes), 0u);
    // bytes still held the freed address, so this null shows that the call sets the pointer even
    // when it finds nothing.
    EXPECT_EQ(bytes, nullptr);
}

// Each round writes a good snapshot of stage 6, spoils it on disk and starts again as a new
// process would. Whatever the damage, the stage must start fresh with no mark and no file left
// over.
TEST_F(SnapshotTest, EveryBadSnapshotIsDroppedAndTheStageStartsFresh) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        int startStage;
        bool deleted;
    } cases[] = {
        {"shorter than its header", [](std::vector<uint8_t>& b) { b.resize(6); }, 6, true},
        {"a flipped byte", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x40; }, 6, true},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, 6, true},
        {"another resource version", [](std::vector<uint8_t>& b) { b[0] ^= 1; }, 6, true},
        {"missing", [](std::vector<uint8_t>& b) { b.clear(); }, 6, false},
        {"another stage", [](std::vector<uint8_t>&) {}, 3, true},
    };
    auto typical = makeRoot(false, 5);
    for (const Case& c : cases) {
        // Taken anew in each round, because the round before ended with its snapshot dropped.
        ASSERT_EQ(snapshotOf(6, *typical), TakeResult::Written) << c.what;
        record->iDataRelease();
        std::vector<uint8_t> bytes = snapBytes();
        c.spoil(bytes);
        // An empty vector stands for a missing file. putSnap() would create a file of zero length,
        // which is a different case.
        if (bytes.empty()) {
            std::filesystem::remove(snapPath());
        } else {
            putSnap(bytes);
        }
        restartFiles();
        boot();
        model.id = c.startStage;
        // The drop may happen during boot() or here; the checks look at the state after both and
        // do not depend on which of them did it.
        EXPECT_EQ(instant_save::restore(*record), nullptr) << c.what;
        EXPECT_FALSE(record->instantRestorePending()) << c.what;
        EXPECT_EQ(record->instantSnapStage(), 0) << c.what;
        EXPECT_FALSE(snapExists()) << c.what;
        // The cleared mark reached the record's file.
        boot();
        EXPECT_EQ(record->instantSnapStage(), 0) << c.what;
    }
}

TEST_F(SnapshotTest, ASnapshotThatDoesNotUnpackIsDropped) {
    auto typical = makeRoot(false);
    // Files that verify but hold no record: sealed with a matching check value. The smallest is
    // the shortest file the reader takes.
    for (const unsigned size : {instant_save::kMinFileSize, 64u}) {
        SCOPED_TRACE(size);
        // A real snapshot comes first, so that stage 2 is marked before the junk takes the file's
        // place.
        ASSERT_EQ(snapshotOf(2, *typical), TakeResult::Written);
        record->iDataRelease();
        std::vector<uint8_t> junk(size, 0xEE);
        ASSERT_TRUE(record->TriggerInstantSave(junk.data(), unsigned(junk.size())));
        // Sealing adds no bytes: the file is exactly as long as what was passed in. The kill test
        // further down relies on this when it counts bytes.
        EXPECT_EQ(snapBytes().size(), size);
        model.id = 2;
        // Starts at the success value, so the error code checked below must come from the failed
        // unpack.
        int rc = 0;
        EXPECT_EQ(instant_save::restore(*record, &rc), nullptr);
        EXPECT_NE(rc, 0);
        EXPECT_FALSE(record->instantRestorePending());
        EXPECT_EQ(record->instantSnapStage(), 0);
    }
}

TEST_F(SnapshotTest, AFailedWriteKeepsTheMarkAndCheckValue) {
    auto typical = makeRoot(false);
    ASSERT_EQ(snapshotOf(3, *typical), TakeResult::Written);
    record->iDataRelease();
    const uint32_t check = record->getSysSave()->snapshotChecksum;
    const std::vector<uint8_t> before = snapBytes();
    auto other = makeRoot(false, 1234);
    // The fault strikes early in the snapshot's own write, so the new state of stage 7 never gets
    // complete on disk.
    stream_fault::armFailAfter(100);
    EXPECT_EQ(snapshotOf(7, *other), TakeResult::WriteFailed);
    stream_fault::disarm();
    EXPECT_EQ(record->instantSnapStage(), 3);
    EXPECT_EQ(uint32_t(record->getSysSave()->snapshotChecksum), check);
    // The old file must be byte for byte the same. The kept check value belongs to it, and a
    // partly overwritten file would cost the player the older snapshot as well.
    EXPECT_EQ(snapBytes(), before);
    record->iDataRelease();
    // snapshotOf() moved the model to stage 7 even though its write failed, and a restore is given
    // only for the stage that was marked.
    model.id = 3;
    auto back = instant_save::restore(*record);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(sameRoot(*typical, *back));
}

// Killed after the new file and before the record's save: the old mark's check value does not
// match the new file, so the next start drops it instead of restoring the wrong state.
TEST_F(SnapshotTest, AKillBetweenTheFileAndTheRecordRestoresNothingWrong) {
    auto first = makeRoot(false, 1);
    ASSERT_EQ(snapshotOf(3, *first), TakeResult::Written);
    record->iDataRelease();
    auto second = makeRoot(false, 2);
    play(3, 40);
    hub.fill = [&](City_Serialize_Infos& r) {
        std::memcpy(static_cast<void*>(&r), second.get(), sizeof r);
        std::vector<uint8_t> buf(instant_save::kBufferSize);
        const unsigned size = instant_save::packRoot(r, buf.data(), nullptr);
        // The packed size is also the file's size, so a budget of exactly that many bytes is used
        // up when the snapshot is complete. It is set inside fill so that nothing written before
        // the take counts against it.
        stream_fault::armStopAfter(size);  // the snapshot goes through, the record's save does not
        return true;
    };
    // The file itself was written, but the take counts as failed because the record holding its
    // mark and check value was not saved.
    EXPECT_EQ(instant_save::take(*record, hub), TakeResult::WriteFailed);
    EXPECT_TRUE(stream_fault::stopped());
    // Lifted before the restart, which has to read and write files normally.
    stream_fault::disarm();
    record.reset();
    restartFiles();
    boot();
    model.id = 3;
    EXPECT_EQ(instant_save::restore(*record), nullptr);
    EXPECT_EQ(record->instantSnapStage(), 0);
    EXPECT_FALSE(snapExists());
}

TEST_F(SnapshotTest, AStateLongerThanTheFieldIsCut) {
    std::string lua(3071, 'x');
    auto r = std::make_unique<City_Serialize_Infos>();
    r->construct();
    // 3071 characters is the most that fits, with the terminator after them. One more character
    // gives the same return value, so a caller sees a cut only by comparing it with the length
    // passed in.
    EXPECT_EQ(instant_save::setLuaData(*r, lua.data(), lua.size()), 3071u);
    EXPECT_EQ(std::strlen(r->szLua_data), 3071u);
    lua.push_back('y');
    EXPECT_EQ(instant_save::setLuaData(*r, lua.data(), lua.size()), 3071u);
    EXPECT_EQ(std::string(r->szLua_data), lua.substr(0, 3071));  // cut, the end dropped
    EXPECT_EQ(instant_save::setLuaData(*r, nullptr, 5), 0u);
    EXPECT_EQ(std::strlen(r->szLua_data), 3071u);  // unchanged

    play(3, 30);
    // The copied length doubles as the hub's answer: 3071 is above 0, so the fill counts as
    // successful even though the text was cut.
    hub.fill = [&](City_Serialize_Infos& root) { return instant_save::setLuaData(root, lua.data(), lua.size()) > 0; };
    EXPECT_EQ(instant_save::take(*record, hub), TakeResult::Written);
    boot();
    model.id = 3;
    auto back = instant_save::restore(*record);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->szLua_data), lua.substr(0, 3071));
}

TEST_F(SnapshotTest, AListOverItsCapFailsThePack) {
    play(3, 30);
    hub.fill = [](City_Serialize_Infos& root) {
        root.iMvBuildingStates_size = 301;  // over the list's cap
        return true;
    };
    int rc = 0;
    EXPECT_EQ(instant_save::take(*record, hub, &rc), TakeResult::PackFailed);
    // The packer's error reaches the caller through rc, and the same number appears in the log
    // line searched for below.
    EXPECT_EQ(rc, -7);
    // Packing fails before anything is written, so neither a file nor a mark may appear.
    EXPECT_FALSE(snapExists());
    EXPECT_EQ(record->instantSnapStage(), 0);
    bool logged = false;
    for (const std::string& l : logs) logged = logged || l.find("instant save failed: -7!") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The drop works through the mark alone. The file stays, so the later boot and the restore for the
// matching stage 7 show that a file without a mark is not picked up again.
TEST_F(SnapshotTest, SkippingTheCutInDropsTheSnapshot) {
    auto typical = makeRoot(false);
    ASSERT_EQ(snapshotOf(7, *typical), TakeResult::Written);
    boot();
    ASSERT_EQ(record->instantSnapStage(), 7);
    record->CutCleanInstantSave();
    EXPECT_EQ(record->instantSnapStage(), 0);
    EXPECT_FALSE(record->instantSnapHeld());
    EXPECT_TRUE(snapExists());  // left on disk, ignored from now on
    boot();
    EXPECT_EQ(record->instantSnapStage(), 0);
    model.id = 7;
    EXPECT_EQ(instant_save::restore(*record), nullptr);
}

TEST_F(SnapshotTest, BuildingGroupOptionsComeBack) {
    auto r = std::make_unique<City_Serialize_Infos>();
    r->construct();
    r->iMvBuildingStates_size = 2;
    // Both entries have the value 2 and differ by key, so a swapped order or a mixed-up entry
    // shows in the keys 4 and 9.
    r->astMvBuildingStates[0] = {4, 2, {}};
    r->astMvBuildingStates[1] = {9, 2, {}};
    ASSERT_EQ(snapshotOf(2, *r), TakeResult::Written);
    boot();
    model.id = 2;
    auto back = instant_save::restore(*record);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->iMvBuildingStates_size, 2);
    EXPECT_EQ(back->astMvBuildingStates[0].iKey, 4);
    EXPECT_EQ(back->astMvBuildingStates[0].iValue, 2);
    EXPECT_EQ(back->astMvBuildingStates[1].iKey, 9);
    EXPECT_EQ(back->astMvBuildingStates[1].iValue, 2);
}
