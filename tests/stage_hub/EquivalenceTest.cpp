// The main-line sample stage played through, and the same play cut at a stage tick, saved,
// restored into a fresh hub (a new launch: clock, generators, script state and soul manager
// start again) and played on with the same input at the same stage ticks: both plays end alike.
//
// A stage tick is a frame. The HUD's part is played by the test: a newspaper report waiting for
// it is shown (the game paused) for two seconds and closed, as the HUD's page does.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/PlatRandom.h"
#include "Protocol/SaveRecords.h"
#include "Record/InstantSave.h"
#include "Record/InstantSaveRoot.h"
#include "Stage/TabloidMgr.h"
#include "engine/LuaEngine.h"
#include "tests/sample_stages/SampleStage.h"
#include "tests/save_records/RecordWalk.h"

namespace sample_stage {
namespace {

using pelmobile::City_Serialize_Infos;
using Root = std::unique_ptr<City_Serialize_Infos>;

constexpr int kReport = 7001;       // the meadow's report, published here by its script event
constexpr int kPageFrames = 120;    // how long the HUD shows a page
constexpr int kEndTick = 60 * 130;  // past the clock's end of the day

// What a play gives at a stage tick: taps (a pair arms a rake) or the report's script event.
struct Input {
    int tick;
    int object;  // 0: the report's script event
};

struct Play {
    const char* name;
    std::vector<Input> inputs;
};

const Play kClear{"clear", {{60, 2001}, {60, 2001}, {300, 0}, {600, 2002}, {600, 2002}}};
const Play kClock{"clock", {{60, 2001}, {60, 2001}}};

// What decides the outcome, at the end of a play.
struct Outcome {
    int state = 0, kills = 0, score = 0, hoursLeft = 0, bestCombo = 0, souls = 0;
    // The end-of-stage record's text form: the stage model, the controller, the reports and the
    // script state. Left out or evened, as a restore does not keep them:
    // - the actors' records: a restored node replays its movement from the start, so frames and
    //   places along a move differ (the actors' state is held by the kills, score and souls);
    // - a report's end time when it waits for nothing (idle, counting, out, postponed): what is
    //   written is then the launch's own game tick;
    // - the reports' times to 10 ms: the game tick's fraction of a frame starts again at a launch.
    std::string record;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Outcome& x) {
    return o << "state " << x.state << ", kills " << x.kills << ", score " << x.score << ", hours left " << x.hoursLeft
             << ", best combo " << x.bestCombo << ", souls " << x.souls;
}

class StageEquivalence : public SampleStage {
protected:
    // A new launch of the game on the stage; the player's files stay only when told.
    void launch(bool keepFiles) {
        dropCircle();
        down();
        files.down();
        if (!keepFiles) std::filesystem::remove_all(eng.scratch / "files");
        files.up((test_support::sourceDir() / "data").string(), (eng.scratch / "files").string());
        PlatRandomForgetSeeds();
        souls = DeadSoulMgr();
        flights = true;
        page = 0;
        ASSERT_TRUE(start(8));
    }

    // Plays from stage tick `from` up to (not including) `to`.
    void playOn(const Play& play, int from, int to) {
        for (int tick = from; tick < to;) {
            for (const Input& in : play.inputs) {
                if (in.tick != tick) continue;
                if (in.object) tap(in.object);
                else city->getBattleRecord()->TabloidTrigger(kReport, 1);
            }
            hud();
            frame();
            soulsCollected += countNew("collected (Ruin type 8)");
            ++tick;
        }
    }

    // The HUD's newspaper page: a waiting report is shown with the game paused, then closed.
    void hud() {
        if (page > 0 && --page == 0) {
            TABLOID_INFO* report = nullptr;
            model->getRefreshTabloid(report, true);
            city->PauseGame(false, 0);
            city->newsMoveon(shown);
            return;
        }
        TABLOID_INFO* report = nullptr;
        if (page == 0 && model->getRefreshTabloid(report, false) == CStageInfoMgr::kRefreshTabloid && report) {
            shown = report->newsID;
            ++pagesShown;
            page = kPageFrames;
            city->PauseGame(true, 0);
        }
    }

    // Log lines with `text` since the last call.
    int countNew(const char* text) {
        int n = 0;
        for (; logSeen < eng.log.size(); ++logSeen) n += eng.log[logSeen].find(text) != std::string::npos;
        return n;
    }

    Root save() {
        auto r = std::make_unique<City_Serialize_Infos>();
        r->construct();
        EXPECT_TRUE(city->Serialization(r.get()));
        return r;
    }

    Outcome outcome() {
        Outcome o;
        o.state = model->m_nStageState;
        o.kills = model->m_nCompleteKill;
        o.score = model->m_iCompleteScore;
        o.hoursLeft = model->m_nTimeLimit;
        o.bestCombo = model->m_nMaxCombo;
        o.souls = soulsCollected;
        Root end = save();
        recordwalk::clearPresence(*end);
        std::vector<char> text(1 << 20);
        auto add = [&](const auto& part, const char* name) {
            uint64_t used = 0;
            EXPECT_EQ(part.visualize(text.data(), text.size(), &used, 0, '\n'), 0);
            std::istringstream lines(std::string(text.data(), used));
            for (std::string line; std::getline(lines, line);) o.record += std::string(name) + line + "\n";
        };
        add(end->stStage_mgr_infos, "stage ");
        add(end->stBattle_record_infos, "controller ");
        pelmobile::Tabloid_Mgr_Infos& reports = end->stTabloid_mgr_infos;
        for (int i = 0; i < reports.nNews_size; ++i) {
            const int phase = reports.astNews[i].nPhase;
            const bool waits = phase == 2 || phase == 5 || phase == 6;
            reports.astNews[i].iEndTime = waits ? roundTime(reports.astNews[i].iEndTime) : 0;
            for (int j = 0; j < reports.astNews[i].iObjQue_size; ++j)
                reports.astNews[i].objQue[j] = roundTime(reports.astNews[i].objQue[j]);
        }
        add(reports, "reports ");
        o.record += std::string("script ") + end->szLua_data + "\n";
        return o;
    }

    static int32_t roundTime(int32_t ms) { return (ms + (ms < 0 ? -5 : 5)) / 10 * 10; }

    // The play from its start to the end.
    Outcome whole(const Play& play) {
        launch(false);
        soulsCollected = 0;
        logSeen = eng.log.size();
        playOn(play, 0, kEndTick);
        return outcome();
    }

    // The play cut at `cut`: saved there, restored on a new launch, played on.
    Outcome cutAt(const Play& play, int cut) {
        launch(false);
        soulsCollected = 0;
        logSeen = eng.log.size();
        playOn(play, 0, cut);
        Root saved = save();
        std::vector<unsigned char> buffer(instant_save::kBufferSize);
        int rc = 0;
        buffer.resize(instant_save::packRoot(*saved, buffer.data(), &rc));
        EXPECT_FALSE(buffer.empty()) << "pack: " << rc;
        EXPECT_TRUE(record->TriggerInstantSave(buffer.data(), unsigned(buffer.size())));
        const int pagesBefore = pagesShown;
        const bool pageOpen = page > 0;
        logSeen = eng.log.size();
        launch(true);
        EXPECT_TRUE(std::any_of(eng.log.begin(), eng.log.end(), [](const std::string& l) {
            return l.find("snapshot: restored") != std::string::npos;
        }));
        if (pageOpen) {
            // The page that was open comes again after the restore.
            hud();
            EXPECT_EQ(pagesShown, pagesBefore + 1) << "the open page is shown again";
        }
        playOn(play, cut, kEndTick);
        return outcome();
    }

    int page = 0, shown = 0, pagesShown = 0, soulsCollected = 0;
    size_t logSeen = 0;
};

TEST_F(StageEquivalence, APlayCutAndRestoredEndsAsTheWholePlay) {
    // The cut ticks come from the whole play, so that each cut finds what it names.
    struct Cut {
        const Play* play;
        const char* what;
        std::function<bool()> holds;
        int offset;  // from the first tick at which `holds` holds
    };
    auto queued = [this] { return !souls.blastQueue().empty(); };
    // Shown (its dead actor's pair is gone), out of the manager's lists, not collected yet.
    auto inFlight = [this] {
        const auto& pairs = city->getBattleRecord()->soulCaches();
        return souls.blastQueue().empty() && souls.souls().empty() &&
               std::any_of(pairs.begin(), pairs.end(), [&](const auto& soul) {
                   return soul.second <= 0 && std::none_of(pairs.begin(), pairs.end(),
                                                           [&](const auto& dead) { return dead.second == soul.first; });
               });
    };
    const std::vector<Cut> cuts = {
        {&kClear, "early", [] { return true; }, 30},
        {&kClear, "mid-combo", [this] { return model->m_nCurCombo >= 1; }, 10},
        {&kClear, "a soul queued", queued, 5},
        {&kClear, "a soul in flight", inFlight, 20},
        {&kClear, "a report out", [this] { return page > 0; }, 0},
        {&kClear, "the last tick before the clear", [this] { return model->m_nStageState == 10; }, -1},
        {&kClock, "one tick before the clock fails", [this] { return model->m_nStageState == 11; }, -1},
    };
    std::map<const Play*, Outcome> wholes;
    for (const Cut& c : cuts) {
        SCOPED_TRACE(std::string(c.play->name) + ", cut " + c.what);
        // The tick: the whole play stepped until it holds.
        launch(false);
        int at = -1;
        for (int tick = 0; tick < kEndTick && at < 0; ++tick) {
            if (c.holds()) at = tick;
            else playOn(*c.play, tick, tick + 1);
        }
        ASSERT_GE(at, 0);
        const int cut = at + c.offset;
        SCOPED_TRACE("stage tick " + std::to_string(cut));
        if (!wholes.count(c.play)) wholes[c.play] = whole(*c.play);
        const Outcome& expected = wholes[c.play];
        const Outcome restored = cutAt(*c.play, cut);
        EXPECT_EQ(restored, expected);
        if (restored.record != expected.record) {
            std::istringstream a(expected.record), b(restored.record);
            std::string x, y;
            int shownDiffs = 0;
            while (std::getline(a, x) && std::getline(b, y) && shownDiffs < 30)
                if (x != y) {
                    ADD_FAILURE() << "whole: " << x << "\ncut:   " << y;
                    ++shownDiffs;
                }
        }
    }
    EXPECT_EQ(wholes[&kClear].state, 10);
    EXPECT_EQ(wholes[&kClock].state, 11);
}

// A snapshot written before the hours left were kept (twenty seconds of play: a rake armed, its
// wanted victim's soul collected, the clock one hour on, a combo of 1) restores as it did then:
// the stage table's hours, the rest as saved; its combo now times out from the restore.
TEST_F(StageEquivalence, ASnapshotWithoutTheHoursLeftRestoresWithTheTablesLimit) {
    std::ifstream in(test_support::sourceDir() / "tests/stage_hub/snapshots/meadow_before_hours_left.snap",
                     std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), instant_save::kMinFileSize);
    launch(false);
    ASSERT_TRUE(record->TriggerInstantSave(bytes.data(), unsigned(bytes.size())));
    launch(true);
    EXPECT_TRUE(std::any_of(eng.log.begin(), eng.log.end(),
                            [](const std::string& l) { return l.find("snapshot: restored") != std::string::npos; }));
    EXPECT_EQ(model->m_nTimeLimit, 12) << "the table's limit";
    EXPECT_EQ(model->m_nClockDisc, 9);
    EXPECT_EQ(model->m_nCompleteKill, 1);
    EXPECT_EQ(model->m_iCompleteScore, 1300);
    EXPECT_EQ(model->m_setCompleteWanted, std::set<int32_t>{1001});
    EXPECT_EQ(model->m_nCurCombo, 1);
    EXPECT_EQ(engine::LuaEngine::getInstance()->executeString("return clock_hours_run"), 0)
        << "the old script state does not read as hours";

    const int timeout = int(CStageInfoMgr::kComboTimeoutMs / 1000) * 60;
    playOn(kClock, 0, timeout - 2);
    EXPECT_EQ(model->m_nCurCombo, 1);
    playOn(kClock, timeout - 2, timeout + 2);
    EXPECT_EQ(model->m_nCurCombo, 0) << "timed out twenty seconds after the restore";
    // Saved again, the hours left go with it.
    EXPECT_EQ(save()->stStage_mgr_infos.nTimeLeft, model->m_nTimeLimit);
}

}  // namespace
}  // namespace sample_stage
