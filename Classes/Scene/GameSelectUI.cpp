// The stage map's frame, the main-line stages and the page switch; GameSelectExtraStages.cpp holds the
// bonus, office and video stages and GameSelectCollection.cpp the collection page.
#include "Scene/GameSelectUI.h"

#include <cmath>
#include <string>

#include "Common/UtilNode.h"
#include "Common/UtilUI.h"
#include "GameLogic/ArmaDataMgr.h"
#include "Net/GameLoginMgr.h"
#include "Record/GameRecord.h"
#include "Scene/GameRankingList.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "UI/UIMsgBox.h"
#include "UI/UiColorText.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/ActionEase.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/ParticleSystem.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::TextureResType;
using Widget = engine::ui::Widget;

namespace {

// Entry i is the place of stage i + 2, in the stage page's space.
const Vec2 kPanelPositions[GameSelectUI::kPanels] = {{231, 285}, {200, 551}, {475, 575},
                                                     {545, 255}, {718, 530}, {929, 201}};
// Indexed by grade - 1, for the grades 1 to 3.
const char* const kGradeStamps[] = {"game_field/ui/MultiLanguageText/ui_image_stageselect_004.png",
                                    "game_field/ui/MultiLanguageText/ui_image_stageselect_005.png",
                                    "game_field/ui/MultiLanguageText/ui_image_stageselect_006.png"};

std::string stagePicture(int index, bool selected) {
    return "ui_image_stageselect_c0" + std::to_string(index + 1) + (selected ? "_sel.png" : "_nor.png");
}

}  // namespace

// Accepts a null root, so lookups can be chained without a check at each step; show() and listen()
// take the null result just as quietly.
Widget* GameSelectUI::childOf(engine::Node* root, const std::string& path) {
    return root ? Helper::seekWidgetByPath(root, path) : nullptr;
}

void GameSelectUI::show(engine::Node* n, bool on) {
    if (n) n->setVisible(on);
}

// A panel whose init fails is deleted here; a good one is autoreleased, so the caller must add it
// to a parent or retain it.
GameSelectUI* GameSelectUI::create() {
    auto* p = new GameSelectUI();
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

GameSelectUI::GameSelectUI() = default;
// The connection wait box names this panel as its owner and its callback holds the this pointer,
// so the tie has to end with the panel.
GameSelectUI::~GameSelectUI() { scene_util::DisownBox(this); }

_SAVE_INFO* GameSelectUI::save() const {
    return CGameRecord::m_sSingleton ? CGameRecord::m_sSingleton->getSysSave() : nullptr;
}
// Without a save the flags read as 0, so each flag counts as off, and setFlags does nothing.
uint64_t GameSelectUI::flags() const { return save() ? save()->sysFlags : 0; }
void GameSelectUI::setFlags(uint64_t f) {
    if (_SAVE_INFO* s = save()) s->sysFlags = f;
}
// Gives a pointer into the live save, or null for a negative stage, a stage with no table or a
// missing save. Callers treat null as a stage with no result.
const _SAVE_INFO::_SAVE_EVALUTION* GameSelectUI::recordOf(int stage) const {
    _SAVE_INFO* s = save();
    if (!s || stage < 0) return nullptr;
    const int table = CGameRecord::tableOfStage(stage);
    return table >= 0 && table < CGameRecord::kTables ? &s->evalutions[table] : nullptr;
}

Widget* GameSelectUI::find(const char* path) const { return childOf(m_pRoot, path); }
Widget* GameSelectUI::stageChild(const char* name) const { return childOf(m_pStagePage, name); }
Widget* GameSelectUI::getBtnX() const { return find("btn_X"); }

// Panels are found by tag, so this gives null until setStageClearState has created and tagged
// them. An index of -1, meaning no panel, gives null as well.
Widget* GameSelectUI::panel(int index) const {
    if (!m_pStagePage || index < 0 || index >= kPanels) return nullptr;
    return dynamic_cast<Widget*>(m_pStagePage->getChildByTag(kPanelTagBase + index));
}

bool GameSelectUI::maskShown() const {
    Widget* mask = find("btn_clear");
    return mask && mask->isVisible();
}

// Makes a widget clickable. A negative tag keeps the one it has. The listener passes on the widget
// and not the tag, so code that sets another tag later redirects the click without a new listener.
void GameSelectUI::listen(Widget* w, int tag) {
    if (!w) return;
    if (tag >= 0) w->setTag(tag);
    w->setTouchEnabled(true);
    w->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
}

// Loads the layout and wires the widgets once. The stage states depend on the save and are left to
// callSelectUI. A layout that cannot be read or a failed ArmaDataMgr makes create() return null.
bool GameSelectUI::init() {
    if (!Node::init()) return false;
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    m_pRoot = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pRoot) {
        engine::log("stage map: %s cannot be read", kLayout);
        engine::MessageBox((std::string("stage map: cannot read ") + kLayout).c_str(), "error");
        return false;
    }
    addChild(m_pRoot, 1);
    setContentSize(m_pRoot->getContentSize());

    if (Widget* x = getBtnX()) x->setLocalZOrder(10);
    m_pStagePage = find("pn_stage");
    for (int i = 0; i < 4; ++i) {
        const std::string name = "btn_changePage" + std::to_string(i);
        // The tabs go by their tags and not by their parents' names: those under pn_toCollection
        // lead to the stage map and those under pn_toStage to the collection.
        listen(childOf(find("pn_toCollection"), name), TAG_TO_STAGE);
        listen(childOf(find("pn_toStage"), name), TAG_TO_COLLECTION);
    }

    auto* cache = engine::ArmatureDataManager::getInstance();
    cache->addArmatureFileInfo(kSmokeFile);
    UtilUI::setIsEnableAntiAlias_exportjson(kSmokeFile, false);
    m_pSmoke = engine::Armature::create(kSmokeName);
    if (m_pSmoke && m_pStagePage) {
        // One smoke animation serves all drops; drop() moves it to the landing point each time.
        m_pStagePage->addChild(m_pSmoke, 1);
        m_pSmoke->setVisible(false);
    }

    m_pObjTypes = std::make_unique<ArmaDataMgr>();
    if (!m_pObjTypes->Initialize()) return false;

    loadSlkData();
    m_pCollectionPage = find("pn_collection");
    // The page itself listens, so that a tap beside the portraits closes the tip.
    listen(m_pCollectionPage, TAG_COLLECTION);

    if (Widget* change = find("btn_change")) {
        listen(change, TAG_TO_COLLECTION);
        change->setLocalZOrder(10);
    }
    if (Widget* web = find("btn_web")) {
        listen(web, TAG_WEB);
        web->setLocalZOrder(10);
    }

    if (auto* label = dynamic_cast<engine::ui::Text*>(childOf(m_pCollectionPage, "img_tip/lb_tip"))) {
        UtilUI::setTextPositionOffset(label);
        label->setFontSize(20);
    }
    if (Widget* tip = childOf(m_pCollectionPage, "img_tip")) {
        tip->setLocalZOrder(5);
        m_pTipText = UiColorText::create();
        if (m_pTipText) tip->addChild(m_pTipText);
    }

    if (Widget* bonus = stageChild("btn_bonus")) {
        listen(bonus, TAG_BONUS1);
        bonus->setVisible(false);
    }
    // No tag yet: checkBonus2 picks the teaching or the bonus tag from the saved state.
    listen(stageChild("btn_bonus1"), -1);
    listen(childOf(stageChild("pn_office"), "btn_stage0"), TAG_OFFICE);
    if (Widget* video = stageChild("pn_btn_video")) {
        video->setPosition(Vec2(914, 565));
        listen(childOf(video, "btn_stage0"), TAG_VIDEO);
    }
    if (Widget* mask = find("btn_clear")) {
        listen(mask, TAG_CLEAR);
        mask->setVisible(false);
        // The mask has the highest order among the root's children set here, above the buttons at
        // 10 and the pages at 4 to 7, so it takes the taps while an animation runs.
        mask->setLocalZOrder(15);
    }

    // The start orders match what resetZorder sets for page 0; change both together.
    m_nCurPage = 0;
    if (m_pStagePage) m_pStagePage->setLocalZOrder(5);
    if (m_pCollectionPage) m_pCollectionPage->setLocalZOrder(4);
    if (Widget* w = find("pn_toCollection")) w->setLocalZOrder(7);
    if (Widget* w = find("pn_toStage")) w->setLocalZOrder(6);
    resetChangeBtn();
    scheduleUpdate();
    return true;
}

// Brings the map in line with the save. The order matters: the video check sets m_bVideoPending,
// which the stage, bonus and office steps read, and initBonus2 loads the lock file that initOffice
// also needs.
void GameSelectUI::callSelectUI() {
    const uint64_t f = flags();
    if (Widget* web = find("btn_web")) {
        if (((f >> 16) & 0xFF) < 0x40) {
            web->setVisible(false);
        } else {
            web->setVisible(true);
            // The button swells twice, 1.2 seconds in all, and the saved count drops by one for
            // each call, so 3 becomes 2. A click on the button sets the count to 0.
            const uint64_t n = sys_flags::webPulses.get(f);
            if (n > 0) {
                web->runAction(
                    engine::Sequence::create(engine::ScaleTo::create(0.3f, 1.3f), engine::ScaleTo::create(0.3f, 1.0f),
                                             engine::ScaleTo::create(0.3f, 1.3f), engine::ScaleTo::create(0.3f, 1.0f)));
                setFlags(sys_flags::webPulses.with(f, n - 1));
            }
        }
    }
    checkFinalVideoStage();
    setStageClearState();
    initBonus2();
    initOffice();
}

// True means the request has been dealt with here: a running animation swallows it, and an open
// ranking list decides for itself.
bool GameSelectUI::TryToClosebonusRank() {
    if (maskShown()) return true;
    if (m_pBonusRank) return m_pBonusRank->TryToCloseBonusRank();
    return false;
}

void GameSelectUI::openClearMask(bool on) { show(find("btn_clear"), on); }

// Lays out the six main-line panels and picks each one's state: open below the current progress,
// hidden above it, and to be revealed at it while an unlock is pending. It also decides which
// panel sends out the souls of new kills and what follows them.
void GameSelectUI::setStageClearState() {
    _SAVE_INFO* s = save();
    if (!s || !m_pStagePage) return;
    const int g = s->chapterProgress;
    const int l = s->lastStage;
    const uint64_t f = s->sysFlags;
    const bool unlock = sys_flags::unlockPending.on(f);
    const bool guided = sys_flags::guideDone.on(f);

    bool bonusJustOpened = false;
    if (sys_flags::bonus1Open.on(f)) {
        // With the unlock still pending at progress 4, bonus stage 1 has yet to drop in; otherwise
        // it is shown open at once.
        if (unlock && g == 4) {
            bonusJustOpened = true;
        } else {
            showBonusFallAnime(true, 4);
            show(stageChild("btn_bonus"), true);
        }
    }
    if (auto* bonus = dynamic_cast<Button*>(stageChild("btn_bonus")))
        bonus->loadTextureNormal(l == 9 ? "ui_image_stageselect_bouns01_sel.png" : "ui_image_stageselect_017.png",
                                 TextureResType::PLIST);

    int flyIndex = l - 2;
    if (sys_flags::newTargets.on(f)) {
        m_bStarsPending = true;
        // The flights start from the panel where the kills were made. With an unlock pending that
        // is one panel before the last stage's: last stage 5 gives index 2, the panel of stage 4.
        // A fresh bonus stage always points to index 2.
        flyIndex = bonusJustOpened ? 2 : unlock ? l - 3 : l - 2;
    }

    Widget* templ = stageChild("pn_btns");
    for (int i = 0; i < kPanels; ++i) {
        // On the first call the layout's own panel becomes number 0 and the others are clones of
        // it; later calls find all of them by tag and create nothing.
        Widget* p = panel(i);
        if (!p) {
            if (!templ) return;
            if (i == 0) {
                p = templ;
            } else {
                p = templ->clone();
                m_pStagePage->addChild(p);
            }
        }
        p->setPosition(kPanelPositions[i]);
        p->setTag(kPanelTagBase + i);

        // Stage 3 wears the tutorial picture and button until the guide is done.
        const bool tutorial = i == 1 && !guided;
        auto* button = dynamic_cast<Button*>(childOf(p, "btn_stage0"));
        listen(button, TAG_STAGE);
        if (tutorial) listen(childOf(p, "btn_tutorial"), TAG_STAGE);
        if (button)
            button->loadTextureNormal(tutorial ? "ui_image_stageselect_tutorial01_nor.png" : stagePicture(i, false),
                                      TextureResType::PLIST);
        if (tutorial)
            if (auto* t = dynamic_cast<Button*>(childOf(p, "btn_tutorial")))
                t->loadTextureNormal("ui_image_stageselect_tutorial01_nor.png", TextureResType::PLIST);

        const int stage = i + 2;
        const _SAVE_INFO::_SAVE_EVALUTION* record = recordOf(stage);
        if (stage < g || (stage == g && !unlock)) {
            p->setVisible(true);
            NormalStageState(p, i, true, flyIndex, record);
        } else if (stage == g) {
            // Remembered for the footprints, the drop and openStage, which all work on this panel
            // after this method has returned.
            m_nRevealIndex = i;
            p->setVisible(false);
            // When the bonus stage is what opens, the panel at the current progress is already
            // playable and must stay in sight.
            if (bonusJustOpened) {
                p->setVisible(true);
                NormalStageState(p, i, true, flyIndex, record);
            }
            // With souls to fly, the reveal waits and AfterSoulEffect picks it up through
            // m_nAfterFly. The flights may already be queued by an earlier panel, but their delays
            // end in a later frame, so setting the value here is in time. Without souls the reveal
            // starts right now.
            if (m_bStarsPending) {
                m_nAfterFly = bonusJustOpened ? AFTER_BONUS1 : AFTER_REVEAL;
            } else {
                m_nAfterFly = AFTER_VIDEO;
                if (bonusJustOpened) showBonusFallAnime(false, g);
                else NormalStageState(p, i, false, flyIndex, record);
            }
        } else {
            p->setVisible(false);
        }

        if (auto* click = dynamic_cast<ImageView*>(childOf(p, "img_click"))) {
            click->loadTexture(tutorial ? "ui_image_stageselect_tutorial01_sel.png" : stagePicture(i, true),
                               TextureResType::PLIST);
            // The mark sits on the last stage played. It stays off while an unlock or the video
            // stage is pending, because the stage that drops in gets the mark when it lands.
            click->setVisible(!m_bVideoPending && !unlock && i == l - 2);
        }
    }
    // The video stage brings its own footprints. This has to follow the loop, since
    // NormalStageState shows the main-line groups again.
    if (m_bVideoPending)
        for (int i = 0; i < kPanels; ++i) show(stageChild(("pn_foot" + std::to_string(i)).c_str()), false);
}

// Fills in one panel's kills, stamp and stars, then either shows it open or starts its reveal.
// Only the panel whose index equals flyIndex sends out souls; -1 sends none.
void GameSelectUI::NormalStageState(Widget* p, int index, bool open, int flyIndex,
                                    const _SAVE_INFO::_SAVE_EVALUTION* record) {
    if (!p) return;
    const uint64_t f = flags();
    Widget* button = childOf(p, "btn_stage0");
    if (auto* num = dynamic_cast<engine::ui::TextBMFont*>(childOf(button, "txt_num"))) {
        // With 12 best kills and a mark of 30 the label reads 12/30; without a record or a mark it
        // is empty.
        num->setString(record && record->killMark > 0
                           ? std::to_string(record->bestKills) + "/" + std::to_string(record->killMark)
                           : std::string());
    }
    if (auto* stamp = dynamic_cast<ImageView*>(childOf(button, "img_score"))) {
        const int grade = record ? int(int8_t(record->grade)) : 0;
        if (grade >= 1 && grade <= 3) {
            // The stamp pictures hold text, so the language switch is on for this one load and
            // must go off again before other textures are loaded.
            scene_util::SetLangTrans(true);
            stamp->loadTexture(kGradeStamps[grade - 1]);
            scene_util::SetLangTrans(false);
            UtilUI::setIsEnableAntiAlias_image(kGradeStamps[grade - 1], false);
            stamp->setVisible(true);
        } else {
            stamp->setVisible(false);
        }
    }

    Vec2 flyTarget(40, 20);
    // The flights end on the collection tab, 40 right of and 20 above its origin in world space.
    // Without the tab only the bare offset is left.
    if (Widget* tab = childOf(find("pn_toStage"), "btn_changePage0")) flyTarget += tab->convertToWorldSpace(Vec2());
    int n = 0;
    for (int j = 0; j < 3; ++j) {
        auto* star = dynamic_cast<ImageView*>(childOf(button, "img_star" + std::to_string(j)));
        if (!star) continue;
        const bool lit = record && (record->goalMask >> j & 1);
        star->loadTexture(std::string("ui_image_stageselect_003_") + (lit ? "lighten.png" : "grey.png"),
                          TextureResType::PLIST);
        // A soul leaves a star only if the target is killed and its bit among the new ones is set,
        // so old kills stay still.
        if (lit && (f >> (sys_flags::newTargets.shift + j) & 1) && flyIndex == index && m_bStarsPending) {
            playEffectFly(star->convertToWorldSpace(Vec2()), flyTarget, n * 0.5f + 0.5f);
            openClearMask(true);
            ++n;
        }
    }
    // Three souls start after 0.5, 1.0 and 1.5 seconds and the follow-up runs at 2.0, half a
    // second after the last start and before that soul has landed.
    if (n > 0) UtilNode::playAction_Delay(p, n * 0.5f + 0.5f, [this](engine::Node*) { AfterSoulEffect(); });

    Widget* tutorial = childOf(p, "btn_tutorial");
    Widget* group = stageChild(("pn_foot" + std::to_string(index)).c_str());
    if (open) {
        const bool tutorialShown = index == 1 && !sys_flags::guideDone.on(f);
        show(tutorial, tutorialShown);
        show(button, !tutorialShown);
        show(childOf(p, "img_coming"), false);
        show(childOf(p, "img_notClear"), false);
        show(group, true);
    } else {
        show(button, false);
        show(tutorial, false);
        show(childOf(p, "img_notClear"), true);
        // Each print is hidden but the group shown, so that showFootAnime can uncover them singly.
        // The panel itself stays hidden until drop() shows it.
        if (group)
            for (engine::Node* c : group->getChildren()) c->setVisible(false);
        show(group, true);
        // The mask stays up through footprints and drop; openStage takes it down.
        openClearMask(true);
        m_nFootStep = 0;
        showFootAnime(group);
    }
}

// Turns the vector a quarter counterclockwise at length 1: (3, 4) gives (-0.8, 0.6). A zero vector
// gives zero, which avoids a division by 0.
engine::Vec2 GameSelectUI::unitPerp(const Vec2& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len <= 0.f) return Vec2(0, 0);
    return Vec2(-v.y / len, v.x / len);
}

// Builds an S-shaped curve: the line is split at two thirds, and each part's middle is pushed
// sideways by half that part's length, to opposite sides. From (0, 0) to (300, 0) the split is at
// (200, 0) and the control points are (100, -100) and (250, 50).
engine::BezierConfig GameSelectUI::flyPath(const Vec2& a, const Vec2& b) {
    const Vec2 p = a + (b - a) * (2.f / 3.f);
    const Vec2 d1 = p - a, d2 = b - p;
    const Vec2 m1 = (a + p) * 0.5f, m2 = (p + b) * 0.5f;
    const float l1 = std::sqrt(d1.x * d1.x + d1.y * d1.y), l2 = std::sqrt(d2.x * d2.x + d2.y * d2.y);
    engine::BezierConfig c;
    c.endPosition = b;
    c.controlPoint_1 = m1 - unitPerp(d1) * (l1 / 2.f);
    c.controlPoint_2 = m2 + unitPerp(d2) * (l2 / 2.f);
    return c;
}

void GameSelectUI::playEffectFly(const Vec2& from, const Vec2& to, float delay) {
    UtilNode::playAction_Delay(this, delay, [this, from, to](engine::Node*) { playEffectFlyI(from, to); });
}

// Both points come in world space and are converted only now, when the flight starts, so the path
// fits the panel's position at that moment.
void GameSelectUI::playEffectFlyI(const Vec2& from, const Vec2& to) {
    scene_util::PlayClick("ghost_vanish");
    engine::ParticleSystemQuad* fly = engine::ParticleSystemQuad::create(kFlyParticle);
    if (!fly) {
        // No particle file: the blast still marks the landing.
        playEffectBlast(to);
        return;
    }
    fly->setPositionType(engine::ParticleSystem::PositionType::RELATIVE);
    fly->setBlendAdditive(true);
    fly->setColor(engine::Color3B(255, 0, 0));
    addChild(fly, 20);
    const Vec2 a = convertToNodeSpace(from);
    fly->setPosition(a);
    // The curve ends where the blast shows: the target in the panel's space.
    const engine::BezierConfig path = flyPath(a, convertToNodeSpace(to));
    // The blast is called before the particle removes itself and gets the world point, since
    // playEffectBlast converts it on its own.
    fly->runAction(engine::Sequence::create(
        engine::Show::create(), engine::EaseQuadraticActionOut::create(engine::BezierTo::create(1.f, path)),
        engine::CallFunc::create([this, to]() { playEffectBlast(to); }), engine::RemoveSelf::create()));
}

void GameSelectUI::playEffectBlast(const Vec2& at) {
    engine::ParticleSystemQuad* blast = engine::ParticleSystemQuad::create(kBlastParticle);
    if (!blast) return;
    blast->setPositionType(engine::ParticleSystem::PositionType::RELATIVE);
    addChild(blast, 21);
    blast->setPosition(convertToNodeSpace(at));
    // Four seconds leave the particles time to show before the node is removed.
    blast->runAction(engine::Sequence::create(engine::DelayTime::create(4.f), engine::RemoveSelf::create()));
}

// Continues with whatever setStageClearState left waiting for the souls: the bonus drop, the video
// stage's entrance or the next panel's reveal.
void GameSelectUI::AfterSoulEffect() {
    _SAVE_INFO* s = save();
    switch (m_nAfterFly) {
        case AFTER_BONUS1: showBonusFallAnime(false, s ? s->chapterProgress : 0); break;
        case AFTER_VIDEO:
            // Nothing may be left to play here, so the mask goes down; showVideoFoot raises it
            // again if the video stage is pending.
            openClearMask(false);
            showVideoFoot();
            break;
        default:
            if (m_nRevealIndex >= 0)
                NormalStageState(panel(m_nRevealIndex), m_nRevealIndex, false, -1, recordOf(m_nRevealIndex + 2));
            break;
    }
}

// Uncovers one child per call and calls itself again after kFootStep. With four prints the fifth
// call, at 4 * kFootStep, finds none left and starts the drop. A null group drops the stage at
// once.
void GameSelectUI::showFootAnime(Widget* group) {
    if (group && m_nFootStep < int(group->getChildrenCount())) {
        group->getChildren().at(size_t(m_nFootStep))->setVisible(true);
        ++m_nFootStep;
        UtilNode::playAction_Delay(group, kFootStep, [this, group](engine::Node*) { showFootAnime(group); });
        return;
    }
    showStageFallAnime();
}

// Lets a widget fall onto the place where it stands now. The target must not be null and must be
// at rest, because its current position is taken as the landing point.
void GameSelectUI::drop(Widget* target, float wait, const std::function<void()>& landed, bool bounce) {
    const Vec2 p = target->getPosition();
    target->setPosition(p + Vec2(0, kDropHeight));
    target->setVisible(true);
    if (m_pSmoke) {
        m_pSmoke->setPosition(p);
        m_pSmoke->setVisible(false);
    }
    engine::Vector<engine::FiniteTimeAction*> steps;
    if (wait > 0.f) steps.pushBack(engine::DelayTime::create(wait));
    steps.pushBack(engine::MoveTo::create(0.4f, p));
    // The smoke and its sound come at the first touch of the ground, before any bounce.
    steps.pushBack(engine::CallFunc::create([this]() { showSmokeEffect(); }));
    if (bounce) {
        // Six moves of 0.2 seconds make the bounces last 1.2, so landed runs 1.6 seconds after the
        // fall begins; without bounces it runs after 0.4, plus the wait in both cases.
        for (float h : {60.f, 40.f, 10.f}) {
            steps.pushBack(engine::MoveTo::create(0.2f, p + Vec2(0, h)));
            steps.pushBack(engine::MoveTo::create(0.2f, p));
        }
    }
    steps.pushBack(engine::CallFunc::create(landed));
    target->runAction(engine::Sequence::create(steps));
}

void GameSelectUI::showStageFallAnime() {
    // The video stage goes first. With no panel to reveal the lookup gives null and nothing drops.
    Widget* target = m_bVideoPending ? stageChild("pn_btn_video") : panel(m_nRevealIndex);
    if (!target) return;
    drop(
        target, 0.f,
        [this]() {
            if (m_bVideoPending) openVideoStage();
            else openStage();
        },
        true);
}

void GameSelectUI::showSmokeEffect() {
    scene_util::PlayClick("map_mission");
    if (!m_pSmoke) return;
    m_pSmoke->setVisible(true);
    m_pSmoke->getAnimation()->play("idle#0#1");
}

void GameSelectUI::openStage() {
    if (Widget* p = panel(m_nRevealIndex)) {
        const bool tutorial = m_nRevealIndex == 1 && !sys_flags::guideDone.on(flags());
        show(childOf(p, "btn_stage0"), !tutorial);
        show(childOf(p, "btn_tutorial"), tutorial);
        show(childOf(p, "img_click"), true);
        show(childOf(p, "img_coming"), false);
        show(childOf(p, "img_notClear"), false);
    }
    // The mask comes down before the checks, since either of them may raise it again for a lock
    // that opens now.
    openClearMask(false);
    checkBonus2();
    checkOffice();
}

// ---- clicks ----

int GameSelectUI::connectionAnswer() const {
    if (m_connectCheck) return m_connectCheck();
    if (GameLoginMgr* login = GameLoginMgr::m_sSingleton) return login->CheckIfConnectRefuse();
    return 1;
}

// Decides whether a stage click may go on now. A refused connection shows a notice and ends the
// click. An undecided one opens the wait box and remembers the button, so that msgBoxCallback_net
// can repeat the click later.
bool GameSelectUI::connectionAllows(Widget* w) {
    const int answer = connectionAnswer();
    if (answer > 0) return true;
    UIMsgBox* box = UiCommonMsgBox::get();
    if (answer < 0) {
        if (!box || !box->Open(UIMsgBox::STYLE_OK | UIMsgBox::STYLE_DARK, nullptr,
                               scene_util::Word(kWordRefused).c_str(), nullptr, kMsgBoxTag))
            engine::log("GameSelectUI: the refused-connection notice cannot show now");
        return false;
    }
    // The wait box is the only way on: a box that cannot show leaves the click undone.
    if (!box || !box->Open(
                    UIMsgBox::STYLE_CANCEL | UIMsgBox::STYLE_DARK, nullptr, scene_util::Word(kWordWaiting).c_str(),
                    [this](unsigned short code) { msgBoxCallback_net(code); }, INVALID_TAG, this)) {
        engine::log("GameSelectUI: the connection wait box cannot show now, the click is dropped");
        return false;
    }
    // Set only after the box has opened, so that update() does not wait on behalf of a click that
    // was dropped.
    m_pPendingBtn = w;
    m_bWaitConnect = true;
    return false;
}

void GameSelectUI::msgBoxCallback_net(unsigned short code) {
    if (code == UIMsgBox::CODE_FORCED) {
        // The flag is cleared before the click is repeated: the repeated click asks for the
        // connection again and may open a new wait box, which sets the flag anew.
        m_bWaitConnect = false;
        if (Widget* b = m_pPendingBtn) onClickUiW(b, TouchType::ENDED);
    } else if (code == UIMsgBox::CODE_CANCEL) {
        m_bWaitConnect = false;
        m_pPendingBtn = nullptr;
    }
}

// The ranking list is created at first use and kept; later calls only clear its old rows before
// the new stage is shown.
void GameSelectUI::openRanking(int stage, bool kills) {
    if (!m_pBonusRank) {
        m_pBonusRank = GameRankingBonus::create();
        if (!m_pBonusRank) return;
        addChild(m_pBonusRank, 3);
        m_pBonusRank->centreInParent();
    } else {
        m_pBonusRank->cleanScrollData();
    }
    m_pBonusRank->ShowFirstBonusRank(stage, kills);
    m_pBonusRank->showBonusScene(true, 50);
}

// Passes an allowed click to the owner's callback. The pending button is forgotten first, so the
// same click cannot be repeated after the owner has taken over. The bonus and office entries pass
// their stage number less one: stage 9 gives 8, stage 11 gives 10.
void GameSelectUI::report(Widget* w, int tag) {
    switch (tag) {
        case TAG_STAGE: {
            // The stage number is not on the button: all stage buttons share TAG_STAGE, and the
            // panel above them carries the index in its tag.
            Widget* p = dynamic_cast<Widget*>(w->getParent());
            m_pPendingBtn = nullptr;
            if (!m_selectCallback || !p) return;
            if (m_nRevealIndex >= 0) {
                // The footprint chain runs as actions on the group; stopping it keeps the reveal
                // from going on while a stage is being entered.
                if (Widget* g = stageChild(("pn_foot" + std::to_string(m_nRevealIndex)).c_str())) g->stopAllActions();
                if (Widget* grey = childOf(m_pCollectionPage, "pn_bg/img_grey")) grey->stopAllActions();
            }
            // The 9 is tied to kPanelTagBase; changing one without the other selects a wrong
            // stage.
            m_selectCallback(p->getTag() - 9);
            return;
        }
        case TAG_BONUS1:
        case TAG_BONUS2:
            m_pPendingBtn = nullptr;
            if (m_selectCallback) m_selectCallback(tag == TAG_BONUS1 ? 8 : 9);
            return;
        case TAG_VIDEO:
            m_pPendingBtn = nullptr;
            // Until a final choice is saved the video entry selects by index like a stage; after
            // that it goes to the ending callback.
            if (sys_flags::finalChoice.get(flags()) == 0) {
                if (m_selectCallback) m_selectCallback(6);
            } else if (m_endingCallback) {
                m_endingCallback();
            }
            return;
        case TAG_OFFICE:
            m_pPendingBtn = nullptr;
            if (m_selectCallback) m_selectCallback(10);
            return;
        default: return;
    }
}

// Takes the clicks of all widgets wired by listen(), and also the repeated click after a
// connection wait. The observer sees each touch phase; the rest acts only on release.
void GameSelectUI::onClickUiW(engine::Ref* sender, TouchType type) {
    if (m_clickObserver) m_clickObserver(sender, type);
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    // A tap on the bare collection page is the one click without a sound.
    if (tag >= kTargetTagBase && tag <= kTargetTagLast) scene_util::PlayClick("starman_lock");
    else if (tag == TAG_TO_STAGE || tag == TAG_TO_COLLECTION) scene_util::PlayClick("button_picture");
    else if (tag == TAG_STAGE) scene_util::PlayClick("nom_button_click_3");
    else if (tag != TAG_COLLECTION) scene_util::PlayClick("nom_button_click");

    // Portrait tags form a range with one tag per row, so they are handled before the switch.
    if (tag >= kTargetTagBase && tag <= kTargetTagLast) {
        showTargetTip(tag - kTargetTagBase);
        return;
    }
    switch (tag) {
        case TAG_COLLECTION:
            if (m_bTipShown) {
                show(childOf(m_pCollectionPage, "img_tip"), false);
                m_bTipShown = false;
            }
            break;
        case TAG_TO_STAGE: changePage_byType(0); break;
        case TAG_TO_COLLECTION:
            // The portraits are built on the first visit and kept, so killed marks and the kill
            // count stay as they were then.
            if (!m_bTargetsBuilt) {
                initTargetIcon();
                m_bTargetsBuilt = true;
            }
            changePage_byType(1);
            break;
        case TAG_STAGE:
        case TAG_BONUS1:
        case TAG_BONUS2:
        case TAG_VIDEO:
        case TAG_OFFICE:
            if (connectionAllows(w)) report(w, tag);
            break;
        case TAG_WEB: {
            const uint64_t f = flags();
            // Stops the button from swelling on later calls of callSelectUI; the save is written
            // only if the count really changed.
            if (sys_flags::webPulses.get(f) != 0) {
                setFlags(sys_flags::webPulses.with(f, 0));
                if (CGameRecord::m_sSingleton) CGameRecord::m_sSingleton->Saving(false);
            }
            break;
        }
        case TAG_BONUS1_RANK: openRanking(9, false); break;
        // Only stage 10 asks for the ranking by kills.
        case TAG_BONUS2_RANK: openRanking(10, true); break;
        case TAG_OFFICE_RANK: openRanking(11, false); break;
        case TAG_TEACH:
            // The teaching stage is entered without the connection check.
            if (m_selectCallback) m_selectCallback(14);
            break;
        default: break;
    }
}

// Runs each frame for two waits: it hides the tip when its time is up, and it ends the connection
// wait once an answer is there.
void GameSelectUI::update(float dt) {
    if (m_bTipShown) {
        m_fTipTime += dt;
        if (m_fTipTime >= kTipSeconds) {
            show(childOf(m_pCollectionPage, "img_tip"), false);
            m_bTipShown = false;
        }
    }
    // The forced close leads to the CODE_FORCED branch, which repeats the click. The owner check
    // keeps a box opened by someone else from being closed here.
    if (m_bWaitConnect && connectionAnswer() != 0)
        if (UIMsgBox* box = UiCommonMsgBox::get(); box && box->IsOwnedBy(this)) box->CloseMandatory();
}

// ---- page switch ----

void GameSelectUI::changePage_byType(int page) {
    if (page == m_nCurPage || !m_pStagePage || !m_pCollectionPage) return;
    // Set before the animation, because resetZorder and resetChangeBtn read it, and a second tap
    // for the same page is then ignored.
    m_nCurPage = page;
    Widget* back = page == 0 ? m_pCollectionPage : m_pStagePage;
    const float x = m_pCollectionPage->getPositionX();
    back->runAction(engine::Sequence::create(engine::MoveTo::create(0.15f, Vec2(x, -550)),
                                             engine::CallFunc::create([this]() { resetZorder(); }),
                                             engine::MoveTo::create(0.1f, Vec2(x, -7))));
    resetChangeBtn();
}

// The button always offers the other page, so its tag and pictures follow the current one.
void GameSelectUI::resetChangeBtn() {
    auto* change = dynamic_cast<Button*>(find("btn_change"));
    if (!change) return;
    if (m_nCurPage == 1) {
        change->setTag(TAG_TO_STAGE);
        change->loadTextures("ui_btn_map_nor.png", "ui_btn_map_down.png", "", TextureResType::PLIST);
    } else {
        change->setTag(TAG_TO_COLLECTION);
        change->loadTextures("ui_btn_photo_nor.png", "ui_btn_photo_down.png", "", TextureResType::PLIST);
    }
}

// Puts the current page and its tab in front, then lets that page rise, dip to -15 and settle at
// -7. It relies on changePage_byType having checked that both pages exist.
void GameSelectUI::resetZorder() {
    const bool collection = m_nCurPage == 1;
    m_pStagePage->setLocalZOrder(collection ? 4 : 5);
    m_pCollectionPage->setLocalZOrder(collection ? 5 : 4);
    if (Widget* w = find("pn_toCollection")) w->setLocalZOrder(collection ? 6 : 7);
    if (Widget* w = find("pn_toStage")) w->setLocalZOrder(collection ? 7 : 6);
    Widget* front = collection ? m_pCollectionPage : m_pStagePage;
    const float x = m_pCollectionPage->getPositionX();
    front->runAction(engine::Sequence::create(
        engine::MoveTo::create(0.1f, Vec2(x, 250)), engine::MoveTo::create(0.1f, Vec2(x, -15)),
        engine::MoveTo::create(0.1f, Vec2(x, -7)), engine::CallFunc::create([this]() { afterChangePag(); })));
}

// Runs 0.45 seconds after the tap, so the grey picture begins to fade only on a page at rest.
void GameSelectUI::afterChangePag() {
    if (m_nCurPage == 1) showBG();
}
