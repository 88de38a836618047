#pragma once
// The newspaper reports of one stage, read from "game_field/config/tabloid.slk": a report comes
// out when enough kills by the right objects fall inside its time window, or on its script event;
// once the HUD has shown it, it takes effect for a while, cools down and can come out again or is
// used up. Owned by the stage controller, which steps it and forwards the rozuz and script events.
//
// Times are game ticks in ms (CityMgr::getGameTick); the comparisons are wrap-safe.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NewFileReadSLK;
namespace pelmobile {
struct Tabloid_Mgr_Infos;
}

// A newspaper report.
struct TABLOID_INFO {
    enum : uint16_t {
        kIdle = 0,
        kCounting = 1,
        kAboutToComeOut = 2,
        kOut = 3,
        kPostponed = 4,
        kInEffect = 5,
        kCoolingDown = 6,
        kRemove = 7,
    };
    int32_t newsID = 0;
    int16_t limitKill = 0;  // kills needed; 0 or below: out on the first script event
    int32_t limitTime = 0;  // window in ms; 0: none
    std::set<int32_t> limitMutual;   // killers that count; empty: any
    std::set<int32_t> noticeMutual;  // objects told when it takes effect
    std::string paperPic;            // empty: a silent report
    std::string text;
    int32_t effectTime = 0;  // ms
    int32_t cooldown = 0;    // ms; negative: used up after one publication
    uint16_t state = kIdle;
    uint32_t endTime = 0;
    int16_t sumup = 0;              // events counted without a time stamp
    std::vector<int32_t> killTimes; // game ticks of the counted events, oldest first
};

class TabloidMgr {
public:
    static constexpr const char* kTablePath = "game_field/config/tabloid.slk";
    static constexpr uint32_t kComeOutDelayMs = 1000;
    static constexpr uint32_t kUsedUpWaitMs = 60000;
    // The newest kill times a snapshot keeps of a report (its window is measured from the newest).
    static constexpr size_t kSavedKillTimes = 40;

    virtual ~TabloidMgr();

    // Reads the table's reports for the stage (none below stage 2, or without the table).
    void Initialize(int32_t stageId);
    // The reports of the table's rows that pass the stage filter (the first row of an id stays).
    void LoadFromTable(NewFileReadSLK& table);
    // One pass of the state machine over the reports in id order.
    void Update();
    // A rozuz: counted by every report that counts kills and accepts the killer (0: nobody).
    void RuinRozuz(int32_t deadId, int32_t killerId);
    // A script event: counted with add, else a report not yet about to come out is withdrawn.
    void RuinAction(int32_t newsId, bool add);
    // The report takes effect (state 5); null for an unknown id.
    TABLOID_INFO* NewsMoveon(int32_t id);
    // The report waits for the game to resume (state 4).
    void NewsPostpone(int32_t id);
    // Every postponed report is moved on through the stage hub.
    void ResumeAll();
    TABLOID_INFO* Find(int32_t id) const;
    // Counts one event of the report.
    void AddQue(TABLOID_INFO* report);
    size_t size() const { return m_reports.size(); }

    void Serialization(pelmobile::Tabloid_Mgr_Infos& record) const;
    void Deserialization(const pelmobile::Tabloid_Mgr_Infos& record);

private:
    void Step(TABLOID_INFO& report, uint32_t now, bool& remove);

    std::map<int32_t, std::unique_ptr<TABLOID_INFO>> m_reports;
};
