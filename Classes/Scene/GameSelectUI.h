#pragma once
// The stage map of the stage start screen: two pages laid over each other like cards with tabs.
//
// The stage page holds the six main-line stages 2 to 7 (panel i shows stage i + 2), bonus stage 1
// (stage 9), bonus stage 2 (stage 10) with its teaching stage 15, the office stage 11 and the
// final video stage; the collection page is a wall of portraits of the wanted targets of the
// stages reached so far ("game_field/config/mutualObj_targetCollection.slk").
//
// The host makes the panel once and calls callSelectUI every time it shows it: the panel reads
// the player record and draws each stage's state, then plays what the last stage left to show,
// in a fixed order: the stars of first-time wanted kills fly to the collection tab, then a newly
// opened stage is reached by footprints and drops in, or bonus stage 1 drops in, or the final
// video stage is revealed; the unlocks of bonus stage 2 and the office follow. While a sequence
// runs, the input mask "btn_clear" swallows every touch. The host clears the record's sequence
// flags right after (CGameRecord::MarkStageSelect), so each sequence plays once.
//
// A tap on an open stage asks the login manager whether the network refuses first (negative: a
// notice with word 24; zero: a wait box with word 16 that repeats the tap once the answer comes)
// and then reports the stage id minus 1 to the select callback.
//
// Layout: "game_field/ui/GameSelect/GameSelect.ExportJson"; every widget named below must be in
// it. Armatures: "game_field/arma/ui/ui_stageselect_smoke01", "game_field/arma/ui/ui_lock_01" and
// the portraits under "game_field/arma/wanted_collection/". Particles:
// "game_field/par/eff_p_ghostfly01.plist" and "game_field/par/eff_p_ghostblast01.plist".
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Record/GameRecordImage.h"
#include "engine/Actions.h"
#include "engine/ArmatureAnimation.h"
#include "engine/Node.h"
#include "engine/ui/Widget.h"

namespace engine {
class Armature;
namespace ui {
class Layout;
}
}  // namespace engine
class ArmaDataMgr;
class GameRankingBonus;
class UiColorText;

class GameSelectUI : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using ClickObserver = std::function<void(engine::Ref*, TouchType)>;
    using Widget = engine::ui::Widget;

    static constexpr const char* kLayout = "game_field/ui/GameSelect/GameSelect.ExportJson";
    static constexpr const char* kSmokeFile = "game_field/arma/ui/ui_stageselect_smoke01.ExportJson";
    static constexpr const char* kSmokeName = "ui_stageselect_smoke01";
    static constexpr const char* kLockFile = "game_field/arma/ui/ui_lock_01.ExportJson";
    static constexpr const char* kLockName = "ui_lock_01";
    static constexpr const char* kCollectionTable = "game_field/config/mutualObj_targetCollection.slk";
    static constexpr const char* kPortraitFolder = "game_field/arma/wanted_collection/";
    static constexpr const char* kFlyParticle = "game_field/par/eff_p_ghostfly01.plist";
    static constexpr const char* kBlastParticle = "game_field/par/eff_p_ghostblast01.plist";
    static constexpr int kPanels = 6;
    static constexpr int kPanelTagBase = 10;
    static constexpr int kTargetTagBase = 20;
    static constexpr int kTargetTagLast = 50;
    static constexpr int kAllTargets = 18;
    static constexpr int kWordWaiting = 16;
    static constexpr int kWordRefused = 24;
    static constexpr int kMsgBoxTag = 11;
    static constexpr float kTipSeconds = 5.f;
    static constexpr float kFootStep = 0.2f;
    static constexpr float kDropHeight = 800.f;
    enum eTag {
        TAG_COLLECTION = 20676,
        TAG_TO_STAGE = 20677,
        TAG_TO_COLLECTION = 20678,
        TAG_STAGE = 20679,
        TAG_CLEAR = 20680,
        TAG_WEB = 20681,
        TAG_BONUS1 = 20686,
        TAG_BONUS1_RANK = 20687,
        TAG_BONUS2 = 20688,
        TAG_BONUS2_RANK = 20689,
        TAG_TEACH = 20690,
        TAG_VIDEO = 20691,
        TAG_OFFICE = 20692,
        TAG_OFFICE_RANK = 20693,
    };
    // What follows the star fly.
    enum eAfterFly { AFTER_VIDEO = 51, AFTER_REVEAL = 52, AFTER_BONUS1 = 53 };
    enum eLockTag { LOCK_BONUS2 = 2, LOCK_OFFICE = 3 };

    // One row of the collection table.
    struct TargetData {
        int32_t mutualId = 0;  // 0 or less: a placeholder without portrait
        int32_t stageId = 0;
        bool killed = false;
        float x = 0.f, y = 0.f;
        std::string resourceName;
        std::string tipNotKilled;
        std::string tipKilled;
    };

    static GameSelectUI* create();
    GameSelectUI();
    ~GameSelectUI() override;
    // False only when the object-type table fails to load.
    bool init() override;
    void update(float dt) override;

    void setOnClickWCallback(ClickObserver callback) { m_clickObserver = std::move(callback); }
    void setSelectCallback(std::function<void(int)> select, std::function<void()> ending) {
        m_selectCallback = std::move(select);
        m_endingCallback = std::move(ending);
    }
    Widget* getBtnX() const;
    void callSelectUI();
    // The back key: true when consumed (the input mask is up, or the ranking panel closed).
    bool TryToClosebonusRank();
    void onKeyBoardPressed(int key) {}
    void onClickUiW(engine::Ref* sender, TouchType type);
    void msgBoxCallback_net(unsigned short code);
    void openClearMask(bool show);

    // ---- the main-line stages and the frame ----
    void setStageClearState();
    void NormalStageState(Widget* panel, int index, bool open, int flyIndex, const _SAVE_INFO::_SAVE_EVALUTION* record);
    void playEffectFly(const engine::Vec2& from, const engine::Vec2& to, float delay);
    void playEffectFlyI(const engine::Vec2& from, const engine::Vec2& to);
    void playEffectBlast(const engine::Vec2& at);
    // The star's curve from a to b (both in the panel's space).
    static engine::BezierConfig flyPath(const engine::Vec2& a, const engine::Vec2& b);
    // The unit vector of (-v.y, v.x); zero for a zero vector.
    static engine::Vec2 unitPerp(const engine::Vec2& v);
    void AfterSoulEffect();
    void showFootAnime(Widget* group);
    void showStageFallAnime();
    void showSmokeEffect();
    void openStage();
    void changePage_byType(int page);
    void resetChangeBtn();
    void resetZorder();
    void afterChangePag();

    // ---- bonus, office and final video stages ----
    void checkFinalVideoStage();
    void initBonus2();
    void checkBonus2();
    void unlockAnime();
    void openBonus2();
    void initOffice();
    void checkOffice();
    void unlockAnime_office();
    void ArmatureCallBack(engine::Armature* armature, engine::MovementEventType type, const std::string& movement);
    void showBonusFallAnime(bool open, int progress);
    void showBonusRankBtn();
    void showVideoFoot();
    void openVideoStage();

    // ---- the collection page ----
    void loadSlkData();
    void initTargetIcon();
    void showTargetTip(int row);
    void showTip();
    void showBG();

    // ---- state, for the host and tests ----
    // The connection answer (GameLoginMgr::CheckIfConnectRefuse; 1 without a login manager).
    void setConnectCheck(std::function<int()> check) { m_connectCheck = std::move(check); }
    Widget* getRoot() const { return m_pRoot; }
    Widget* getStagePage() const { return m_pStagePage; }
    Widget* getCollectionPage() const { return m_pCollectionPage; }
    // Panel i (0-5) once set up, else null.
    Widget* panel(int index) const;
    engine::Armature* getSmoke() const { return m_pSmoke; }
    engine::Armature* getBonus2Lock() const { return m_pBonus2Lock; }
    engine::Armature* getOfficeLock() const { return m_pOfficeLock; }
    GameRankingBonus* getBonusRank() const { return m_pBonusRank; }
    UiColorText* getTipText() const { return m_pTipText; }
    int revealIndex() const { return m_nRevealIndex; }
    int currentPage() const { return m_nCurPage; }
    int afterFlyStep() const { return m_nAfterFly; }
    bool starsPending() const { return m_bStarsPending; }
    bool videoPending() const { return m_bVideoPending; }
    bool tipShown() const { return m_bTipShown; }
    bool waitingForConnection() const { return m_bWaitConnect; }
    bool targetsBuilt() const { return m_bTargetsBuilt; }
    int killedTargets() const { return m_nKilledTargets; }
    const std::vector<std::unique_ptr<TargetData>>& targets() const { return m_targets; }
    bool maskShown() const;

private:
    static Widget* childOf(engine::Node* root, const std::string& path);
    static void show(engine::Node* node, bool on);
    int connectionAnswer() const;
    Widget* find(const char* path) const;
    Widget* stageChild(const char* name) const;
    void listen(Widget* w, int tag);
    void report(Widget* w, int tag);
    bool connectionAllows(Widget* w);
    void openRanking(int stage, bool kills);
    void drop(Widget* target, float wait, const std::function<void()>& landed, bool bounce);
    _SAVE_INFO* save() const;
    uint64_t flags() const;
    void setFlags(uint64_t f);
    const _SAVE_INFO::_SAVE_EVALUTION* recordOf(int stage) const;

    Widget* m_pRoot = nullptr;
    Widget* m_pStagePage = nullptr;
    Widget* m_pCollectionPage = nullptr;
    engine::Armature* m_pSmoke = nullptr;
    std::unique_ptr<ArmaDataMgr> m_pObjTypes;
    UiColorText* m_pTipText = nullptr;
    int32_t m_nRevealIndex = -1;
    int32_t m_nCurPage = -1;
    float m_fTipTime = 0.f;
    bool m_bTipShown = false;
    std::function<void(int)> m_selectCallback;
    std::function<void()> m_endingCallback;
    ClickObserver m_clickObserver;
    int32_t m_nFootStep = 0;
    bool m_bStarsPending = false;
    bool m_bVideoPending = false;
    int32_t m_nAfterFly = AFTER_VIDEO;
    engine::Armature* m_pBonus2Lock = nullptr;
    engine::Armature* m_pOfficeLock = nullptr;
    bool m_bWaitConnect = false;
    Widget* m_pPendingBtn = nullptr;
    bool m_bTargetsBuilt = false;
    int32_t m_nKilledTargets = -1;
    std::vector<std::unique_ptr<TargetData>> m_targets;
    GameRankingBonus* m_pBonusRank = nullptr;
    std::function<int()> m_connectCheck;
};
