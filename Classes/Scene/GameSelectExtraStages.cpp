// The stage map's extra entries: bonus stage 1 (stage 9), bonus stage 2 (stage 10) with its
// teaching stage 15, the office stage 11 and the final video stage.
#include <string>

#include "Common/UtilNode.h"
#include "Common/UtilUI.h"
#include "Record/GameRecord.h"
#include "Scene/GameSelectUI.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/ui/Widgets.h"

using engine::Vec2;
using engine::ui::Button;
using engine::ui::TextureResType;
using Widget = engine::ui::Widget;

namespace {

// A null widget or one that is not a button fails the cast and is left alone, so callers need not
// check.
void picture(Widget* w, const char* frame) {
    if (auto* b = dynamic_cast<Button*>(w)) b->loadTextureNormal(frame, TextureResType::PLIST);
}

}  // namespace

// Shows bonus stage 1 in one of two ways: with open set it stands there at once with its ranking
// button, otherwise it drops in and the ranking button follows after the landing. Any progress but
// 4 does nothing, so a caller that only wants the open state passes 4 itself.
void GameSelectUI::showBonusFallAnime(bool open, int progress) {
    if (progress != 4) return;
    Widget* bonus = stageChild("btn_bonus");
    if (!bonus) return;
    Widget* score = childOf(bonus, "btn_score");
    if (open) {
        bonus->setVisible(true);
        show(score, true);
        listen(score, TAG_BONUS1_RANK);
        return;
    }
    show(score, false);
    drop(
        bonus, 0.f, [this]() { showBonusRankBtn(); }, false);
}

void GameSelectUI::showBonusRankBtn() {
    // The drop is over, so the map takes clicks again before the ranking button has finished
    // fading in.
    openClearMask(false);
    Widget* score = childOf(stageChild("btn_bonus"), "btn_score");
    if (!score) return;
    score->setOpacity(0);
    score->setVisible(true);
    listen(score, TAG_BONUS1_RANK);
    score->runAction(engine::FadeIn::create(0.5f));
}

// Loads the lock animation, hangs one lock on the button and then sets the state. The lock file is
// loaded here for the office lock too, so this must run before initOffice.
void GameSelectUI::initBonus2() {
    engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(kLockFile);
    UtilUI::setIsEnableAntiAlias_exportjson(kLockFile, false);
    Widget* bonus2 = stageChild("btn_bonus1");
    if (!m_pBonus2Lock && bonus2) {
        m_pBonus2Lock = engine::Armature::create(kLockName);
        if (m_pBonus2Lock) {
            m_pBonus2Lock->getAnimation()->play("closed#0#1");
            // Both locks report to ArmatureCallBack, which tells them apart by this tag.
            m_pBonus2Lock->setTag(LOCK_BONUS2);
            m_pBonus2Lock->getAnimation()->setMovementEventCallFunc(
                [this](engine::Armature* a, engine::MovementEventType t, const std::string& m) {
                    ArmatureCallBack(a, t, m);
                });
            bonus2->addChild(m_pBonus2Lock);
            m_pBonus2Lock->setPosition(Vec2(38, 30));
        }
    }
    checkBonus2();
}

// Brings the button in line with the saved state: 0 is locked, 1 opens the teaching stage, 2 drops
// the bonus stage in, and 3 shows it fully open. It is called again whenever something that held a
// step back has finished.
void GameSelectUI::checkBonus2() {
    _SAVE_INFO* s = save();
    Widget* bonus2 = stageChild("btn_bonus1");
    if (!s || !bonus2) return;
    const int l = s->lastStage;
    Widget* score = childOf(bonus2, "btn_score");
    Widget* teach = childOf(bonus2, "btn_teach");
    switch (sys_flags::bonus2State.get(s->sysFlags)) {
        case 0:
            picture(bonus2, "ui_image_stageselect_021.png");
            bonus2->setTouchEnabled(false);
            show(score, false);
            show(teach, false);
            show(m_pBonus2Lock, true);
            // The lock waits until progress is past 5, the video stage has landed and no stage
            // unlock is pending, so that the animations do not overlap.
            if (s->chapterProgress > 5 && !m_bVideoPending && !sys_flags::unlockPending.on(s->sysFlags)) {
                // State 1 is stored before the lock opens. When the animation completes,
                // ArmatureCallBack lifts the mask and calls this method again, which then lands in
                // case 1.
                s->sysFlags = sys_flags::bonus2State.with(s->sysFlags, 1);
                openClearMask(true);
                UtilNode::playAction_Delay(bonus2, 0.5f, [this](engine::Node*) { unlockAnime(); });
            }
            break;
        case 1:
            picture(bonus2, l == 10 ? "ui_image_stageselect_bouns03_sel.png" : "ui_image_stageselect_022.png");
            bonus2->setTouchEnabled(true);
            // The same button changes its meaning with the state: the click handler reads the tag
            // at click time, so a new tag is enough.
            bonus2->setTag(TAG_TEACH);
            show(score, false);
            show(teach, false);
            show(m_pBonus2Lock, false);
            break;
        case 2:
            // The state moves on to 3 before the drop, so the drop plays once and the next call
            // goes straight to the open state.
            s->sysFlags = sys_flags::bonus2State.with(s->sysFlags, 3);
            picture(bonus2, "ui_image_stageselect_bouns02_sel.png");
            bonus2->setTouchEnabled(true);
            bonus2->setTag(TAG_BONUS2);
            show(score, false);
            show(teach, false);
            show(m_pBonus2Lock, false);
            drop(
                bonus2, 0.5f, [this]() { openBonus2(); }, false);
            break;
        default:
            picture(bonus2, l == 10 ? "ui_image_stageselect_bouns02_sel.png" : "ui_image_stageselect_020.png");
            bonus2->setTouchEnabled(true);
            bonus2->setTag(TAG_BONUS2);
            show(m_pBonus2Lock, false);
            openBonus2();
            break;
    }
}

void GameSelectUI::unlockAnime() {
    if (m_pBonus2Lock) m_pBonus2Lock->getAnimation()->play("open#0#1");
}

// Makes the ranking and teaching buttons usable; for a fresh bonus stage this waits until the drop
// has landed.
void GameSelectUI::openBonus2() {
    Widget* bonus2 = stageChild("btn_bonus1");
    if (Widget* score = childOf(bonus2, "btn_score")) {
        score->setVisible(true);
        listen(score, TAG_BONUS2_RANK);
    }
    if (Widget* teach = childOf(bonus2, "btn_teach")) {
        teach->setVisible(true);
        listen(teach, TAG_TEACH);
    }
}

void GameSelectUI::initOffice() {
    Widget* office = stageChild("pn_office");
    Widget* button = childOf(office, "btn_stage0");
    if (!m_pOfficeLock && button) {
        m_pOfficeLock = engine::Armature::create(kLockName);
        if (m_pOfficeLock) {
            m_pOfficeLock->getAnimation()->play("closed#0#1");
            m_pOfficeLock->setTag(LOCK_OFFICE);
            m_pOfficeLock->getAnimation()->setMovementEventCallFunc(
                [this](engine::Armature* a, engine::MovementEventType t, const std::string& m) {
                    ArmatureCallBack(a, t, m);
                });
            button->addChild(m_pOfficeLock);
            m_pOfficeLock->setPosition(Vec2(61, 30));
        }
    }
    // The ranking button gets its listener even while locked; checkOffice alone decides whether it
    // can be seen.
    listen(childOf(office, "btn_score"), TAG_OFFICE_RANK);
    checkOffice();
}

// The office opens once stage 7 has a grade above 0. The first call that finds this sets the flag
// and starts the lock animation; the call after the animation finds the flag set and shows the
// open office.
void GameSelectUI::checkOffice() {
    _SAVE_INFO* s = save();
    Widget* office = stageChild("pn_office");
    Widget* button = childOf(office, "btn_stage0");
    if (!s || !button) return;
    Widget* score = childOf(office, "btn_score");
    Widget* click = childOf(office, "img_click");
    if (sys_flags::officeShown.on(s->sysFlags)) {
        picture(button, "ui_image_stageselect_office_nor.png");
        button->setTouchEnabled(true);
        show(m_pOfficeLock, false);
        show(score, true);
        show(click, s->lastStage == 11);
        return;
    }
    picture(button, "ui_image_stageselect_office_gray.png");
    button->setTouchEnabled(false);
    show(score, false);
    show(click, false);
    const _SAVE_INFO::_SAVE_EVALUTION* seven = recordOf(7);
    // The grade byte is read as signed, so 0xFF counts as -1 and does not open the office.
    if (seven && int8_t(seven->grade) > 0) {
        // openVideoStage calls this method again once the video stage has landed.
        if (m_bVideoPending) return;
        s->sysFlags |= sys_flags::officeShown.mask();
        openClearMask(true);
        UtilNode::playAction_Delay(office, 0.5f, [this](engine::Node*) { unlockAnime_office(); });
        return;
    }
    show(m_pOfficeLock, true);
}

void GameSelectUI::unlockAnime_office() {
    if (m_pOfficeLock) m_pOfficeLock->getAnimation()->play("open#0#1");
}

void GameSelectUI::ArmatureCallBack(engine::Armature* armature, engine::MovementEventType type,
                                    const std::string& movement) {
    // Only the end of the opening movement counts; events of the closed pose and of a movement's
    // start are dropped.
    if (!armature || type != engine::MovementEventType::COMPLETE || movement != "open#0#1") return;
    if (armature->getTag() == LOCK_OFFICE) {
        // The mask goes down first, because the check that follows may put it up again for its own
        // animation.
        openClearMask(false);
        checkOffice();
    } else if (armature->getTag() == LOCK_BONUS2) {
        openClearMask(false);
        checkBonus2();
    }
}

// The video stage needs all three mask bits, value 7, in each of the stages 2 to 7. If new kills
// are still to be shown and the last stage was not 7, it stays hidden and m_bVideoPending asks for
// its entrance later. The other setup steps read that flag, so this has to run before them.
void GameSelectUI::checkFinalVideoStage() {
    _SAVE_INFO* s = save();
    Widget* video = stageChild("pn_btn_video");
    if (!s || !video) return;
    bool all = true;
    for (int stage = 2; stage <= 7; ++stage) {
        const _SAVE_INFO::_SAVE_EVALUTION* r = recordOf(stage);
        all = all && r && r->goalMask == 7;
    }
    const bool newKills = sys_flags::newTargets.on(s->sysFlags);
    if (all && (!newKills || s->lastStage == 7)) {
        video->setVisible(true);
    } else {
        if (all) m_bVideoPending = true;
        video->setVisible(false);
    }
}

// Starts the entrance of the video stage: footprints from the last stage played, then the drop.
// Without a pending entrance it returns at once, so AfterSoulEffect can call it in any case.
void GameSelectUI::showVideoFoot() {
    if (!m_bVideoPending) return;
    _SAVE_INFO* s = save();
    Widget* video = stageChild("pn_btn_video");
    if (!s || !video) return;
    openClearMask(true);
    show(childOf(video, "img_notClear"), true);
    show(childOf(video, "img_click"), false);
    show(childOf(video, "btn_stage0"), false);
    // Footprint groups are numbered by panel, so last stage 4 uses pn_video_foot2.
    Widget* group = stageChild(("pn_video_foot" + std::to_string(s->lastStage - 2)).c_str());
    m_nFootStep = 0;
    if (!group) {
        // No footprints lead from the last stage: the stage drops in at once.
        showStageFallAnime();
        return;
    }
    // The prints are hidden one by one while the group itself is shown, so that showFootAnime can
    // reveal them in turn.
    for (engine::Node* c : group->getChildren()) c->setVisible(false);
    group->setVisible(true);
    showFootAnime(group);
}

void GameSelectUI::openVideoStage() {
    if (Widget* video = stageChild("pn_btn_video")) {
        show(childOf(video, "img_notClear"), false);
        show(childOf(video, "btn_stage0"), true);
        show(childOf(video, "img_click"), true);
    }
    openClearMask(false);
    // The flag has to be cleared before the two checks, since both hold their unlocking back while
    // it is set.
    m_bVideoPending = false;
    checkBonus2();
    checkOffice();
}
