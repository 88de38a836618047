#pragma once
// Stand-ins of the areas the start-up, the boot task and the play scene call but that are not
// built yet: the HUD, the secrets panel, the found-item tips and the share card, the stage
// controller's camera commands and guide sequences (in PendingSubsystems.cpp), and the scene
// tasks "GameStartScene" and "StageSelect".
//
// Each class holds only what the start-up and the boot task call of it, and does nothing beyond
// what is said beside it: NOT BUILT YET. The area that builds a class replaces it here (and moves
// it to its own folder); its callers stay as they are.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "Common/TSingleton.h"
#include "Frame/ZanTask.h"
#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "Scene/GameSetup.h"
#include "Scene/SceneFlow.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/TabloidMgr.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/ui/Widget.h"

namespace pelmobile {
struct City_Serialize_Infos;
}
class VillagerBase;

// ---- the HUD: NOT BUILT YET -------------------------------------------------------------------
// The least a stage needs to end. Its seven layouts are plain panels (the heart panel also holds
// the HUD layout with the stage clock). Each frame (update) it drains the refresh codes 18 to 28
// (code 24 refreshes the clock, 25 shows the chapter, 27 starts the guide tip: the end scene's
// guide talk when there is an end scene, else tips 51, 52 and 55 on the stage controller and any
// other ended at once), pops the newspaper queue and lets each report take effect
// (CityMgr::newsMoveon), and runs the end steps: step 14 with state 10 starts the won end scene
// (state 12, step 13), step 14 or 16 with state 11 the failed one (the hub paused), step 16 with
// state 10 or 12 the result screen; the end scene's score callback opens the result screen.
// The clock runs in minutes while not paused. The rolling notice is only recorded. The other
// operations log what they are asked.
class GameClock;
class GameEndScene;
class GamePause;
class GameScore;
class GameAchieveEffect;
class GameGallery;
class GameGalleryTip;
namespace engine::ui {
class Widget;
}
class GameMenu : public engine::Node {
public:
    static constexpr const char* kLayout = "game_field/ui/GameMenu/RozuzGameMenu.ExportJson";
    using TouchType = engine::ui::Widget::TouchEventType;
    using ClickFunc = std::function<void(engine::Ref*, TouchType)>;
    using LifeFunc = std::function<void(int)>;

    static GameMenu* create();
    GameMenu();
    GameMenu(const GameMenu&) = delete;
    GameMenu& operator=(const GameMenu&) = delete;
    ~GameMenu() override;
    // Loads the layout under the parent and puts the clock on "pn_hearts"; false without the layout.
    bool initScene(engine::Node* parent);
    // The placed layouts; the HUD layout and its clock go on the heart layout.
    void initScene(engine::Node* task, engine::Node* heart, engine::Node* notice, engine::Node* paper,
                   engine::Node* broken, engine::Node* eye, engine::Node* skip);
    void onEnter() override;
    void update(float dt) override;
    void paused(bool pause) { m_bPaused = pause; }
    bool isPaused() const { return m_bPaused; }
    GameClock* GetGameClock() const { return m_pClock; }
    engine::ui::Widget* getLayout() const { return m_pLayout; }

    void setOnClickWCallback(ClickFunc f) { m_onClick = std::move(f); }
    void setStageLifeCallback(LifeFunc f) { m_onLife = std::move(f); }
    engine::Node* getTaskLayout() const { return m_layouts[0]; }
    engine::Node* getHeartLayout() const { return m_layouts[1]; }
    engine::Node* getNoticeLayout() const { return m_layouts[2]; }
    engine::Node* getPaperLayout() const { return m_layouts[3]; }
    engine::Node* getBrokenLayout() const { return m_layouts[4]; }
    engine::Node* getEyeLayout() const { return m_layouts[5]; }
    engine::Node* getSkipLayout() const { return m_layouts[6]; }
    void setachieveEffect(GameAchieveEffect* popup) { m_pAchieve = popup; }
    void setEndScene(GameEndScene* end, GameScore* score, GamePause* pause);
    void setGalleryUI(GameGalleryTip* tip, GameGallery* gallery);
    // Gives each wanted-target head (tags 20500 on) and the special object button (20023) its
    // target as user data; the heads are plain widgets kept here.
    void bindWantedKill();
    engine::ui::Widget* getWantedHead(int index) const;
    engine::ui::Widget* getSpecialButton() const { return m_pSpecial; }
    void resetGalleryTipTimer();
    void showSoulAnime();
    // The top-right of the visible area.
    void getSoulIconPosW(engine::Vec2& out) const;
    void WantedNotCreate(engine::ui::Widget* head);
    void resetWantedClickState(bool enabled);
    bool getWantedClickState() const { return m_bWantedClick; }
    void skipStageCutin();
    // The result screen: shown, it reports the stage life.
    void showScoreScene(bool win);

    static void showPaperRolling(const std::string& text, float seconds) { rolling().push_back({text, seconds}); }
    static void stopPaperRolling() { ++rollingStops(); }
    struct Rolling {
        std::string text;
        float seconds;
    };
    static std::vector<Rolling>& rolling() {
        static std::vector<Rolling> calls;
        return calls;
    }
    static int& rollingStops() {
        static int stops = 0;
        return stops;
    }

private:
    void drainCodes();
    void runEndSteps();
    void startGuideTip(int tip);

    engine::ui::Widget* m_pLayout = nullptr;
    GameClock* m_pClock = nullptr;
    bool m_bPaused = false;
    ClickFunc m_onClick;
    LifeFunc m_onLife;
    engine::Node* m_layouts[7] = {};
    GameAchieveEffect* m_pAchieve = nullptr;
    GameEndScene* m_pEndScene = nullptr;
    GameScore* m_pScore = nullptr;
    GamePause* m_pPause = nullptr;
    GameGalleryTip* m_pGalleryTip = nullptr;
    GameGallery* m_pGallery = nullptr;
    std::vector<engine::ui::Widget*> m_heads;
    engine::ui::Widget* m_pSpecial = nullptr;
    bool m_bWantedClick = true;
    bool m_bEndShown = false;
};

// ---- the secrets panel, the found-item tips and the share card: NOT BUILT YET ----------------------
// Plain nodes; each operation logs what it is asked and keeps the least a caller reads back.
class VillagerBase;
class GameGallery : public engine::Node {
public:
    using LockFunc = std::function<void(engine::Node*, int)>;
    static GameGallery* create();
    void setScreenLockCallback_gallery(LockFunc f) { m_onLock = std::move(f); }
    void loadObjJson(std::string& stageName);
    void setGalleryVisible(bool show);
    int getMaxCount() const { return 0; }
    bool TryToCloseGallery() { return false; }

    GameGallery() = default;

private:
    LockFunc m_onLock;
};

class GameGalleryTip : public engine::Node {
public:
    static GameGalleryTip* create();
    void initCurCount();
    void setGalleryBtnCallback(std::function<void(int)> f) { m_onCount = std::move(f); }
    void addGalleryTip(VillagerBase* object);
    void pauseEffect(bool paused) { m_bPaused = paused; }
    bool isEffectPaused() const { return m_bPaused; }
    void onObjCreate(VillagerBase* object);
    void onObjRemove(VillagerBase* object);
    // The per-frame step (the play scene calls it).
    void update(float dt) override {}
    // The play scene's zoom: whether the camera is zoomed in past the stage's first gear.
    void setZoomedOut(bool zoomed) { m_bZoomed = zoomed; }
    bool getZoomedOut() const { return m_bZoomed; }
    size_t trackedCount() const { return m_tracked.size(); }
    int foundShown() const { return m_nShown; }

    GameGalleryTip() = default;

private:
    std::map<int32_t, VillagerBase*> m_tracked;
    std::function<void(int)> m_onCount;
    bool m_bPaused = false;
    bool m_bZoomed = false;
    int m_nShown = 0;
};

class GameShare : public engine::Node {
public:
    static GameShare* create();
    bool init() override;
    engine::Node* getBtnLayout() const { return m_pButtons; }
    void ResetUIState();
    void ShowShareScene(bool show);
    void setShareData_Score(std::string& name, int stageId, int rank, int kills, int score);

    GameShare() = default;

private:
    engine::Node* m_pButtons = nullptr;
};

// ---- the scene tasks: NOT BUILT YET ------------------------------------------------------------
// The title scene: its initialisation runs the boot task's second start-up stage (DelayInit) and
// then adds the stage selection "StageSelect" (the way into a stage until the front end exists).
// It draws nothing yet and stays on screen.
// While it exists it is the login manager's status-line target; its right-bottom tip only keeps
// the last text and colour (readable for tests).
class GameStartScene : public CCZanScene {
public:
    ~GameStartScene() override;
    bool Initialize() override;
    static void setRightBottomTipText(const std::string& text, bool red);
    static std::string s_tipText;
    static bool s_tipRed;
};

// The stage selection: NOT BUILT YET. Entered from the title (the way in), it starts a stage at
// once: the stage of a pending stage snapshot, else the stage named by the setting "startStageId"
// of globalInitConfig.slk (kDefaultStage without it), sets it as the stage model's stage id,
// calls WarmInit(50) and adds "ScenePlayStage" (it stays below it). Entered again (from a stage's
// end) it shows nothing.
class StageSelect : public CCZanScene {
public:
    static constexpr const char* kStageSetting = "startStageId";
    static constexpr int kDefaultStage = 8;
    bool Initialize() override;
    // Set by the title before it adds the selection: the next entry is the way in.
    static bool s_wayIn;
    // The stage the stand-in starts (see above).
    static int chooseStage();
};
class CCZanTaskManager;
// The start-up's tasks by name (the tasks above, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static registrations: the replay
// happens once a process, and a second launch in one process (the tests) needs them again. Also
// what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
