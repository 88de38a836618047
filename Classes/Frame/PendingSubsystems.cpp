/*
 * Runs the in-stage HUD every frame and leads the start-up from the title scene into a stage.
 * GameMenu::update takes refresh codes and newspaper reports from CStageInfoMgr, passes them to
 * the clock, CityMgr and BattleRecord, then reads the stage's end step and state to open the end
 * scene or the result screen. GameStartScene runs the boot task's DelayInit, arms
 * StageSelect::s_wayIn and adds StageSelect, which writes the chosen stage id into CStageInfoMgr
 * and adds ScenePlayStage. RegisterStartupTasks gives the task manager the creators behind those
 * names.
 */
#include "Frame/PendingSubsystems.h"

#include "Common/GlobalInitConfig.h"
#include "Frame/CCZanTaskManager.h"
#include "Frame/LowLevelTask.h"
#include "Net/GameLoginMgr.h"
#include "Protocol/SaveRecords.h"
#include "Record/GameRecord.h"
#include "Scene/GameClock.h"
#include "Scene/GameEndScene.h"
#include "Scene/GamePause.h"
#include "Scene/GameScore.h"
#include "Stage/CStageInfoMgr.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"

// ---- the HUD ----
GameMenu* GameMenu::create() {
    auto* menu = new GameMenu();
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    // The caller gets an autoreleased node, so it must retain it or add it to a parent to keep it
    // past the current frame.
    menu->autorelease();
    return menu;
}

// The seven panels exist from construction on, so the layout getters return valid nodes before
// initScene is called. Each holds a reference of its own that the destructor gives back, whether
// or not a parent ever took the panel.
GameMenu::GameMenu() {
    for (engine::Node*& layout : m_layouts) {
        layout = engine::ui::Layout::create();
        layout->retain();
    }
}

// Gives back only the references this class took itself. m_pLayout is absent because initScene
// does not retain it; its parent node keeps it alive.
GameMenu::~GameMenu() {
    if (m_pClock) m_pClock->release();
    for (engine::Node* layout : m_layouts) layout->release();
    for (engine::ui::Widget* head : m_heads) head->release();
    if (m_pSpecial) m_pSpecial->release();
}

bool GameMenu::initScene(engine::Node* parent) {
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pLayout) return false;
    if (parent) parent->addChild(m_pLayout);
    m_pClock = GameClock::create();
    if (!m_pClock) return false;
    // This reference is separate from the one "pn_hearts" takes as parent, so m_pClock stays valid
    // when that panel is missing from the layout or is torn down before the menu.
    m_pClock->retain();
    using engine::ui::Helper;
    if (engine::ui::Widget* hearts = Helper::seekWidgetByPath(m_pLayout, "pn_hearts")) hearts->addChild(m_pClock);
    m_pClock->getWeatherLayout(Helper::seekWidgetByPath(m_pLayout, "pn_hearts/pn_weather"));
    m_pClock->getOtherLayouts(Helper::seekWidgetByPath(m_pLayout, "pn_task"));
    return true;
}

void GameMenu::initScene(engine::Node* task, engine::Node* heart, engine::Node* notice, engine::Node* paper,
                         engine::Node* broken, engine::Node* eye, engine::Node* skip) {
    engine::log("GameMenu (not built yet): layouts placed; the HUD layout and its clock on the heart layout");
    // The m_pLayout test makes a repeated call keep the first HUD layout and its clock instead of
    // loading a second one.
    if (!m_pLayout && !initScene(heart)) engine::log("GameMenu (not built yet): no HUD layout, no clock");
}

void GameMenu::onEnter() {
    engine::Node::onEnter();
    scheduleUpdate();
}

// A pause stops only the clock. Codes, newspaper reports and end steps are still handled, so a
// stage can reach its result screen while the menu is paused.
void GameMenu::update(float dt) {
    drainCodes();
    runEndSteps();
    if (m_pClock && !m_bPaused) m_pClock->updateClockTime(dt);
}

void GameMenu::drainCodes() {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    if (!stage) return;
    int32_t value = 0;
    // Ends only on kRefreshNone, so it relies on getRefreshState consuming each code it returns.
    // Codes without a branch below are taken and dropped, as are the clock codes when there is no
    // clock.
    for (int16_t code; (code = stage->getRefreshState(value, false)) != CStageInfoMgr::kRefreshNone;) {
        if (code == CStageInfoMgr::kRefreshClock && m_pClock) m_pClock->resetCurHour();
        if (code == CStageInfoMgr::kRefreshChapter && m_pClock) m_pClock->showChapterChange(value);
        if (code == CStageInfoMgr::kRefreshGuideTip) startGuideTip(int(value));
    }
    // The newspaper: no page is shown, each report takes effect at once.
    CityMgr* city = CityMgr::m_sSingleton;
    TABLOID_INFO* report = nullptr;
    // The pause state is asked again before each report, so a report that pauses the city leaves
    // the remaining ones queued for a later frame.
    while (city && !city->getPauseState() &&
           stage->getRefreshTabloid(report, false) == CStageInfoMgr::kRefreshTabloid && report) {
        // The id is copied before the second getRefreshTabloid call, the one with true, because
        // the report is not read again after it.
        const int32_t id = report->newsID;
        stage->getRefreshTabloid(report, true);
        engine::log("GameMenu (not built yet): newspaper report %d not shown, it takes effect", int(id));
        city->newsMoveon(id);
        // Cleared so that the next pass cannot mistake this report's pointer for a new one.
        report = nullptr;
    }
}

// An end scene takes every tip and nothing else runs. Without one, tips 51, 52 and 55 go to the
// battle record and return even when there is none, so JackarooTipProcess is not called for them.
// Tip 30, for example, reaches JackarooTipProcess with -1 at once.
void GameMenu::startGuideTip(int tip) {
    CityMgr* city = CityMgr::m_sSingleton;
    if (m_pEndScene) {
        m_pEndScene->showGuideTalk(tip);
        return;
    }
    BattleRecord* battle = city ? city->getBattleRecord() : nullptr;
    if (battle && tip == 51) battle->StartAirCraft();
    if (battle && tip == 52) battle->StartSacrificeProcess();
    if (battle && tip == 55) battle->StartAngelDetect();
    if (tip == 51 || tip == 52 || tip == 55) return;
    engine::log("GameMenu (not built yet): guide tip %d not shown, ended at once", tip);
    if (city) city->JackarooTipProcess(nullptr, -1);
}

// Polled every frame, so each branch must stop itself from matching again. The won branch does it
// by moving the stage on: step 14 with state 10 becomes step 13 with state 12, which no branch
// matches. A later step 16 with state 12 then opens the result screen, unless m_bEndShown is
// already set. The other two branches depend on that flag alone.
void GameMenu::runEndSteps() {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    if (!stage) return;
    const int16_t step = stage->m_nEndScoreStep, state = stage->m_nStageState;
    if (step == 14 && state == 10) {
        engine::log("GameMenu (not built yet): the stage is cleared, the won end scene starts");
        // State and step change before the end scene is shown, because this branch does not test
        // m_bEndShown and would otherwise start the scene again on the next frame.
        stage->m_nStageState = 12;
        stage->m_nEndScoreStep = 13;
        if (stage->m_iStageId == 11) stage->gsChapterChange(1, false);
        if (m_pPause) m_pPause->resetSceneSize(false);
        if (m_pEndScene) m_pEndScene->showEndScene(true, true);
        else showScoreScene(true);
    } else if ((step == 14 || step == 16) && state == 11 && !m_bEndShown) {
        engine::log("GameMenu (not built yet): the stage failed, the failed end scene starts");
        // The failed branch leaves step and state as they are, so this flag is all that keeps it
        // from running every frame.
        m_bEndShown = true;
        if (CityMgr* city = CityMgr::m_sSingleton) city->PauseGame(true, 0);
        if (m_pPause) m_pPause->resetSceneSize(false);
        if (m_pEndScene) m_pEndScene->showEndScene(true, false);
        else showScoreScene(false);
    } else if (step == 16 && (state == 10 || state == 12) && !m_bEndShown) {
        m_bEndShown = true;
        if (m_pPause) m_pPause->resetSceneSize(false);
        showScoreScene(true);
    }
}

// Sets the flag itself because the end scene and the pause menu also call it through their
// callbacks; runEndSteps then does not open the screen a second time. With a score scene, that
// scene takes over and m_onLife is not called here. Without one, the souls are gathered first and
// the stage life is reported directly: 4 for won, 2 for failed.
void GameMenu::showScoreScene(bool win) {
    m_bEndShown = true;
    engine::log("GameMenu (not built yet): the result screen opens (%s)", win ? "won" : "failed");
    if (m_pScore) {
        m_pScore->showScoreScene(true, win);
        return;
    }
    if (CityMgr* city = CityMgr::m_sSingleton) city->getBattleRecord()->GatherSouls();
    if (m_onLife) m_onLife(win ? 4 : 2);
}

// Any of the three may be null. They are kept as plain pointers without a reference, and the
// callbacks capture this menu, so neither scene may call back after the menu is destroyed.
void GameMenu::setEndScene(GameEndScene* end, GameScore* score, GamePause* pause) {
    m_pEndScene = end;
    m_pScore = score;
    m_pPause = pause;
    if (m_pEndScene) m_pEndScene->setScoreCallback([this](bool win) { showScoreScene(win); });
    if (m_pPause) m_pPause->setScoreBtnCallback([this](bool win) { showScoreScene(win); });
}

void GameMenu::setGalleryUI(GameGalleryTip* tip, GameGallery* gallery) {
    m_pGalleryTip = tip;
    m_pGallery = gallery;
}

// Rebuilds the heads on each call, so a pointer obtained earlier from getWantedHead must not be
// used afterwards. The special button is made once and only gets a new target. Targets are looked
// up at the call and not refreshed until the next one.
void GameMenu::bindWantedKill() {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    CityMgr* city = CityMgr::m_sSingleton;
    for (engine::ui::Widget* head : m_heads) head->release();
    m_heads.clear();
    if (!stage) return;
    // The bound is inclusive: i runs from 0 to 10, giving at most 11 heads with tags 20500 to
    // 20510. With 13 wanted targets, the last two get no head.
    for (size_t i = 0; i < stage->m_vKillWanted.size() && i <= size_t(20510 - 20500); ++i) {
        engine::ui::Widget* head = engine::ui::Widget::create();
        head->retain();
        head->setTag(20500 + int(i));
        head->setUserData(city ? city->findItemByID(stage->m_vKillWanted[i]) : nullptr);
        m_heads.push_back(head);
    }
    if (!m_pSpecial) {
        m_pSpecial = engine::ui::Widget::create();
        m_pSpecial->retain();
        m_pSpecial->setTag(20023);
    }
    // An object id of 0 means no special object, and the button's user data is then null.
    m_pSpecial->setUserData(city && stage->m_iMenuControlObj ? city->findItemByID(stage->m_iMenuControlObj) : nullptr);
    engine::log("GameMenu (not built yet): %zu wanted heads bound", m_heads.size());
}

engine::ui::Widget* GameMenu::getWantedHead(int index) const {
    return index >= 0 && size_t(index) < m_heads.size() ? m_heads[size_t(index)] : nullptr;
}

void GameMenu::resetGalleryTipTimer() { engine::log("GameMenu (not built yet): gallery hint timer restarted"); }
void GameMenu::showSoulAnime() { engine::log("GameMenu (not built yet): soul icon animation not shown"); }

void GameMenu::getSoulIconPosW(engine::Vec2& out) const {
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 origin = d->getVisibleOrigin();
    const engine::Size size = d->getVisibleSize();
    // The origin is added because the visible area need not start at 0: origin (0, 60) with size
    // (1280, 600) gives (1280, 660).
    out = engine::Vec2(origin.x + size.width, origin.y + size.height);
}

void GameMenu::WantedNotCreate(engine::ui::Widget* head) {
    engine::log("GameMenu (not built yet): wanted head %d not flashed", head ? head->getTag() : 0);
}

// Reaches only the heads that exist at the call, so it has to follow bindWantedKill to affect
// newly made ones.
void GameMenu::resetWantedClickState(bool enabled) {
    m_bWantedClick = enabled;
    for (engine::ui::Widget* head : m_heads) head->setTouchEnabled(enabled);
}

void GameMenu::skipStageCutin() { engine::log("GameMenu (not built yet): no stage cut-in to skip"); }

// ---- the secrets panel, the found-item tips and the share card ----
template <class T>
static T* createNode() {
    T* node = new T();
    // For GameShare this runs its own init, which builds the button layout; a failed init deletes
    // the node and the caller gets null.
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

GameGallery* GameGallery::create() { return createNode<GameGallery>(); }
void GameGallery::loadObjJson(std::string& stageName) {
    engine::log("GameGallery (not built yet): object list of %s not loaded", stageName.c_str());
}
void GameGallery::setGalleryVisible(bool show) {
    engine::log("GameGallery (not built yet): panel %s", show ? "not shown" : "hidden");
    // The panel stays hidden whichever value is passed.
    setVisible(false);
}

GameGalleryTip* GameGalleryTip::create() { return createNode<GameGalleryTip>(); }
void GameGalleryTip::initCurCount() {
    engine::log("GameGalleryTip (not built yet): found count not read");
    // The count callback has to be set through setGalleryBtnCallback before this call, or the 0 is
    // reported to nobody.
    if (m_onCount) m_onCount(0);
}
void GameGalleryTip::addGalleryTip(VillagerBase* object) {
    ++m_nShown;
    engine::log("GameGalleryTip (not built yet): found-item notice of %d not shown",
                object ? int(object->m_mutualObjID) : 0);
}
void GameGalleryTip::onObjCreate(VillagerBase* object) {
    // Keyed by object id; emplace keeps the first object when the same id is reported twice.
    if (object) m_tracked.emplace(object->m_mutualObjID, object);
}
void GameGalleryTip::onObjRemove(VillagerBase* object) {
    // Reads the id from the object, so it must be called while the object still exists. The map
    // holds plain pointers and depends on this call to drop them.
    if (object) m_tracked.erase(object->m_mutualObjID);
}

GameShare* GameShare::create() { return createNode<GameShare>(); }
bool GameShare::init() {
    if (!engine::Node::init()) return false;
    m_pButtons = engine::ui::Layout::create();
    addChild(m_pButtons);
    setVisible(false);
    // The buttons carry their own hidden flag, so making the card visible does not bring them up
    // with it.
    m_pButtons->setVisible(false);
    return true;
}
void GameShare::ResetUIState() { engine::log("GameShare (not built yet): backdrop not sized"); }
void GameShare::ShowShareScene(bool show) {
    engine::log("GameShare (not built yet): share card %s", show ? "not shown" : "hidden");
}
void GameShare::setShareData_Score(std::string& name, int stageId, int rank, int kills, int score) {
    engine::log("GameShare (not built yet): share data of stage %d not filled", stageId);
}

// ---- the stage controller's camera commands and guide sequences ----
int BattleRecord::CameraControl(VillagerBase* obj, int type, float value, const float* point, int level,
                                const char* name) {
    engine::log("BattleRecord (not built yet): camera command %d not carried out", type);
    return type == 5 || type == 6 ? -1 : 0;  // the queries: no control in force
}
void BattleRecord::ResetCameraState(const LocRf3& point) {}
void BattleRecord::setAimGround(const LocRf3& point) {}
void BattleRecord::setAimWhitelist(int32_t id, int32_t count) {}
bool BattleRecord::IsAimControlList(int32_t id) const { return false; }
float BattleRecord::CalcCameraAdaptScale(int32_t level) { return 1.f; }
void BattleRecord::SetCricleTips(VillagerBase* obj) {}
// The false returned by these three starters is ignored by startGuideTip, so tips 51, 52 and 55
// finish there without a follow-up.
bool BattleRecord::StartAirCraft() { return false; }
bool BattleRecord::StartSacrificeProcess() { return false; }
bool BattleRecord::StartAngelDetect() { return false; }
void BattleRecord::JackarooCallback(int16_t tip) {}
void BattleRecord::CircleUpdate(float step) {}

// ---- scene tasks ----
std::string GameStartScene::s_tipText;
bool GameStartScene::s_tipRed = false;

void GameStartScene::setRightBottomTipText(const std::string& text, bool red) {
    s_tipText = text;
    s_tipRed = red;
}

// Undoes the registration made in Initialize, so the login manager stops sending status lines here
// once the title is gone.
GameStartScene::~GameStartScene() { GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, nullptr); }

bool GameStartScene::Initialize() {
    engine::log("GameStartScene (not built yet): initialised, runs the boot task's DelayInit");
    // Set before DelayInit, so a status line raised during that stage already has a receiver.
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, &GameStartScene::setRightBottomTipText);
    if (auto* boot = dynamic_cast<LowLevelTask*>(GetUniqueTaskByName("LowLevelTask"))) boot->DelayInit();
    // Must come before Add, because StageSelect::Initialize reads the flag to tell the way in from
    // a return after a stage.
    StageSelect::s_wayIn = true;
    Add("StageSelect");
    return true;
}

// A snapshot of stage 12 gives 12 whatever the setting says. With no record or a snapshot value of
// 0, a setting of 3 gives 3; without the setting or the whole config, the result is 8.
int StageSelect::chooseStage() {
    CGameRecord* record = CGameRecord::m_sSingleton;
    if (const int snapped = record ? record->instantSnapStage() : 0; snapped > 0) return snapped;
    GlobalInitConfig* config = GlobalInitConfig::m_sSingleton;
    return config ? config->getInt32(kStageSetting, kDefaultStage) : kDefaultStage;
}

bool StageSelect::s_wayIn = false;

bool StageSelect::Initialize() {
    if (!s_wayIn) {
        engine::log("StageSelect (not built yet): entered again; no stage is started");
        return true;
    }
    // Cleared before anything can return early, so one arming by the title allows one stage start
    // at most, even when the stage model is missing.
    s_wayIn = false;
    const int stage = chooseStage();
    CStageInfoMgr* model = CStageInfoMgr::m_sSingleton;
    if (!model) {
        engine::log("StageSelect: no stage model; no stage is started");
        return true;
    }
    // The id goes in before WarmInit, which is given no stage of its own.
    model->m_iStageId = stage;
    model->WarmInit(50);
    engine::log("StageSelect (not built yet): stage %d \"%s\" set, ScenePlayStage added", stage,
                model->m_strStageName.c_str());
    // It stays (under the play scene): the removal of a screen drops the armature files no node
    // uses, among them the soul templates' that the play scene has just preloaded.
    Add("ScenePlayStage");
    return true;
}

// The registrations, in the order the task classes register.
ZAN_TASK_REGISTER(StageSelect, "StageSelect");
ZAN_TASK_REGISTER(GameStartScene, "GameStartScene");

// These creators are defined with their tasks; name and parameter types must match there, or the
// link fails.
CCZanTask* create_ScenePlayStage(const char* name, const char* identity);
CCZanTask* create_LowLevelTask(const char* name, const char* identity);
CCZanTask* create_CommonFadeScene(const char* name, const char* identity);
CCZanTask* create_TaskAddiTest(const char* name, const char* identity);
CCZanTask* create_FileLibTest(const char* name, const char* identity);
CCZanTask* create_UiCommonMsgBox(const char* name, const char* identity);

// The manager must not be null. A new start-up task needs a creator declared above and a row in
// the table; the returned count, 8 for the present rows, follows from the table's size.
size_t RegisterStartupTasks(CCZanTaskManager* manager) {
    static const struct {
        const char* name;
        ZanTaskCreateFunc create;
    } tasks[] = {
        {"ScenePlayStage", create_ScenePlayStage},   {"StageSelect", create_StageSelect},
        {"GameStartScene", create_GameStartScene},   {"LowLevelTask", create_LowLevelTask},
        {"TaskAddiTest", create_TaskAddiTest},       {"FileLibTest", create_FileLibTest},
        {"CommonFadeScene", create_CommonFadeScene}, {"UiCommonMsgBox", create_UiCommonMsgBox},
    };
    for (const auto& t : tasks) manager->SetTaskNameCreator(t.name, t.create);
    return sizeof tasks / sizeof tasks[0];
}
