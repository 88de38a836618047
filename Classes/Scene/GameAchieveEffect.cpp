/*
 * Runs two overlays whose state changes are tied to the end of an action sequence. The banner
 * takes its lock when an achievement is found, slides from below its layout position and back, and
 * gives the lock up in the callback that ends the sequence. The yes/no panel stores an answer
 * first and reports it only when the shrink has finished. Both stop the running actions before
 * starting new ones, so a sequence cut short never delivers its callback. Both also finish at once
 * when the widget to animate is missing from the layout.
 */
#include "Scene/GameAchieveEffect.h"

#include "Common/UtilUI.h"
#include "Record/AchieveMgr.h"
#include "Scene/SceneUtil.h"
#include "engine/Actions.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::Widget;

namespace {

// Two-step creation shared by both overlays: a failed init deletes the object and gives null. The
// result is autoreleased, so the caller must add it to a parent or retain it to keep it.
template <class T>
T* create_node() {
    auto* p = new T();
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

}  // namespace

// ---- the achievement banner ----

GameAchieveEffect* GameAchieveEffect::create() { return create_node<GameAchieveEffect>(); }

bool GameAchieveEffect::init() {
    if (!engine::Node::init()) return false;
    initUI();
    m_bLockScreen = false;
    setVisible(false);
    return true;
}

// Remembers where the layout puts pn_tip, moves it out of sight and arranges the icon and word
// picture around its middle. If the layout is not read, m_pLayout stays null and nothing is added.
void GameAchieveEffect::initUI() {
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pLayout) {
        engine::log("GameAchieveEffect: layout \"%s\" not read", kLayout);
        return;
    }
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    addChild(m_pLayout);
    setContentSize(m_pLayout->getContentSize());
    Widget* tip = Helper::seekWidgetByPath(m_pLayout, "pn_tip");
    auto* text = Helper::seekByPath<ImageView>(m_pLayout, "pn_tip/img_text");
    auto* icon = Helper::seekByPath<ImageView>(m_pLayout, "pn_tip/img_icon");
    Widget* bg = Helper::seekWidgetByPath(m_pLayout, "pn_tip/img_BG");
    if (tip) {
        // The layout position is saved before the move, since every slide is computed from it; the
        // banner waits 90 lower.
        m_home = tip->getPosition();
        tip->setPosition(m_home - engine::Vec2(0.f, kHidden));
    }
    scene_util::SetLangTrans(true);
    if (text) text->loadTexture(kWordPicture);
    scene_util::SetLangTrans(false);
    if (text && icon && tip) {
        // The width must be taken after loadTexture, as the word picture's size depends on the
        // language. With a 200 wide text, a 60 wide icon and a 640 wide tip, width is 310, the
        // icon goes to x 320 - 155 + 45 = 210 and the text to 210 + 30 + 15 = 255.
        const float width = text->getContentSize().width + icon->getContentSize().width + 50.f;
        if (bg) bg->setContentSize(engine::Size(width, 87.f));
        icon->setPositionX(tip->getContentSize().width * 0.5f - width * 0.5f + 45.f);
        text->setPositionX(icon->getPositionX() + icon->getContentSize().width * 0.5f + 15.f);
    }
    // Half the safe area's lower inset, added to y when the banner slides in.
    m_fSafeDrop = engine::Device::getSafeAreaRect().origin.y * 0.5f;
}

void GameAchieveEffect::showAchieveEffect(bool show, int achieveId) {
    if (!show) {
        m_bLockScreen = false;
        setVisible(false);
        return;
    }
    const AchieveItem* item = AchieveMgr::m_sSingleton ? AchieveMgr::m_sSingleton->getItem(achieveId) : nullptr;
    if (!item) {
        engine::log("GameAchieveEffect: achievement %d is not in the table", achieveId);
        return;
    }
    // Locked only once the item is known, because nothing would run later to release the lock for
    // an id that is not found.
    m_bLockScreen = true;
    m_strIcon = std::string(kIconPrefix) + item->icon + ".png";
    UtilUI::setIsEnableAntiAlias_image(m_strIcon, false);
    if (auto* icon = Helper::seekByPath<ImageView>(m_pLayout, "pn_tip/img_icon")) icon->loadTexture(m_strIcon);
    setVisible(true);
    Widget* tip = Helper::seekWidgetByPath(m_pLayout, "pn_tip");
    if (!tip) {
        // Without pn_tip there is no sequence to end the banner, so the lock is released here at
        // once.
        functionCallback();
        return;
    }
    // Drops the sequence of a banner still showing together with its closing callback, which would
    // otherwise hide and unlock the new banner too early.
    tip->stopAllActions();
    tip->runAction(engine::Sequence::create(engine::MoveTo::create(kSlideIn, m_home + engine::Vec2(0.f, m_fSafeDrop)),
                                            engine::DelayTime::create(kStill),
                                            engine::MoveTo::create(kSlideOut, m_home - engine::Vec2(0.f, kHidden)),
                                            engine::CallFunc::create([this] { functionCallback(); })));
}

void GameAchieveEffect::functionCallback() {
    m_bLockScreen = false;
    setVisible(false);
}

// ---- the yes/no panel ----

GameTip* GameTip::create() { return create_node<GameTip>(); }

// Returns true even when the layout is missing; the panel then has neither image nor buttons.
// Otherwise the image starts at scale 0 and the layout hidden, ready for setTipVisible.
bool GameTip::init() {
    if (!engine::Node::init()) return false;
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pLayout) {
        engine::log("GameTip: layout \"%s\" not read", kLayout);
        return true;
    }
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    m_pLayout->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    m_pLayout->setPosition(engine::Vec2(visible.width * 0.5f, visible.height * 0.5f));
    addChild(m_pLayout);
    m_pTip = Helper::seekByPath<ImageView>(m_pLayout, "img_tip");
    if (m_pTip) m_pTip->setScale(0.f);
    // The tag doubles as the answer: onClickUiW stores it as the result without further mapping.
    for (const auto& [name, tag] : {std::pair{"img_tip/btn_Yes", 1}, std::pair{"img_tip/btn_No", 0}}) {
        if (Widget* b = Helper::seekWidgetByPath(m_pLayout, name)) {
            b->setTag(tag);
            b->setTouchEnabled(true);
            b->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
        }
    }
    m_pLayout->setVisible(false);
    return true;
}

void GameTip::shrink() {
    if (!m_pTip) {
        scaleActionFunc();
        return;
    }
    m_pTip->runAction(engine::Sequence::create(engine::ScaleTo::create(kScaleTime, 0.f),
                                               engine::CallFunc::create([this] { scaleActionFunc(); })));
}

// Opening stores the given result until a button replaces it. Closing from code takes the same
// path as a click, so the callback receives the given result after the shrink.
void GameTip::setTipVisible(bool show, int result) {
    if (m_pTip) m_pTip->stopAllActions();
    m_nResult = result;
    if (show) {
        if (m_pLayout) m_pLayout->setVisible(true);
        if (m_pTip) {
            m_pTip->setScale(0.f);
            m_pTip->runAction(engine::ScaleTo::create(kScaleTime, 1.f));
        }
    } else {
        shrink();
    }
}

void GameTip::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w || (w->getTag() != 0 && w->getTag() != 1)) return;
    // A second click during the shrink replaces the first: Yes followed by No within 0.2 s
    // restarts the shrink and reports only 0.
    if (m_pTip) m_pTip->stopAllActions();
    m_nResult = w->getTag();
    shrink();
}

// Ends both the animated and the immediate close. The answer is reported while the layout is still
// visible, and hiding follows.
void GameTip::scaleActionFunc() {
    if (m_callback) m_callback(m_nResult);
    if (m_pLayout) m_pLayout->setVisible(false);
}
