/*
 * Builds a scrolling panel of hidden-object pictures and marks those the discovery record lists as
 * found. Creation only reads the panel layout; loadObjJson must run afterwards to fill the scroll
 * view and set the total. Each showing then refreshes the marks and the found/total label from the
 * record before the panel becomes visible. Clicks from the close and tip buttons meet in one
 * handler that tells them apart by tag, while the scroll view and the slider each pass their
 * position to the other. Screen locking goes out through an optional callback.
 */
#include "Scene/GameGallery.h"

#include <vector>

#include "Common/UtilUI.h"
#include "GameLogic/ArmaDataMgr.h"
#include "Record/GalleryTips.h"
#include "Scene/SceneUtil.h"
#include "Stage/CityMgr.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
constexpr const char* kHookName = "img_hock";
constexpr const char* kTipSuffix = "_tip";
const char* const kNoListStages[] = {"demo1", "tutorial", "test1", "test2"};
}  // namespace

GameGallery* GameGallery::create() {
    auto* g = new GameGallery();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

// A layout that cannot be read still yields a valid node: initUI returns early with m_pLayout
// null, and the later methods check that pointer before using it.
bool GameGallery::init() {
    if (!engine::Node::init()) return false;
    initUI();
    return true;
}

void GameGallery::initUI() {
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pLayout) {
        engine::log("GameGallery: layout \"%s\" not read", kLayout);
        return;
    }
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    addChild(m_pLayout);
    setContentSize(m_pLayout->getContentSize());

    // The language switch is on for the title texture alone. The reset stands outside the if, so
    // it also happens when the layout has no title.
    scene_util::SetLangTrans(true);
    if (auto* title = Helper::seekByPath<engine::ui::ImageView>(m_pLayout, "img_bg/img_blood/img_title")) {
        title->loadTexture(kTitlePicture);
        UtilUI::setIsEnableAntiAlias_image(kTitlePicture, false);
    }
    scene_util::SetLangTrans(false);

    scene_util::BindButton(Helper::seekWidgetByName(m_pLayout, "btn_X"), kTagClose,
                           [this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    m_pScroll = Helper::seekByName<engine::ui::ScrollView>(m_pLayout, "scrollview");
    if (m_pScroll) {
        m_pScroll->setScrollBarEnabled(false);
        m_pScroll->addEventListener(
            [this](engine::Ref* s, engine::ui::ScrollView::EventType e) { scrollEvent(s, int(e)); });
    }
    m_pSlider = Helper::seekByName<engine::ui::Slider>(m_pLayout, "slider");
    if (m_pSlider) {
        m_pSlider->addEventListener(
            [this](engine::Ref* s, engine::ui::Slider::EventType e) { sliderCallback(s, int(e)); });
        m_pSlider->setPercent(0);
    }
    if (Widget* shelter = Helper::seekWidgetByName(m_pLayout, "pn_shelter")) {
        // Where both are siblings, order 11 keeps the bottom bar with its count drawn above the
        // cover at 10.
        shelter->setLocalZOrder(10);
        shelter->setVisible(false);
    }
    if (Widget* bottom = Helper::seekWidgetByName(m_pLayout, "img_bottom")) bottom->setLocalZOrder(11);
}

void GameGallery::loadObjJson(std::string& stageName) {
    m_bSkipScroll = true;
    for (const char* none : kNoListStages)
        if (stageName == none) return;
    if (!m_pLayout || !m_pScroll) return;

    const std::string path = kListPrefix + stageName + ".ExportJson";
    Widget* list = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(path);
    if (!list) {
        engine::log("GameGallery: object list \"%s\" not read; the panel stays empty", path.c_str());
        return;
    }
    UtilUI::setIsEnableAntiAlias_exportjson(path, false);
    // The old list goes only once the new one has been read, so a failed read leaves the current
    // list in place.
    if (m_pList) m_pList->removeFromParent();  // a second load replaces the first list
    m_pList = list;

    // One invisible hook is made on the first load and kept on the layout as the template that
    // each picture's hook is cloned from.
    if (!m_pHook) {
        m_pHook = engine::ui::ImageView::create(kHookPicture);
        UtilUI::setIsEnableAntiAlias_image(kHookPicture, false);
        m_pHook->setVisible(false);
        m_pLayout->addChild(m_pHook);
    }

    m_pScroll->setInnerContainerSize(list->getContentSize());
    list->setPosition(0, 0);
    m_pScroll->addChild(list, 8);
    // The slider shows only for lists higher than 420: at exactly 420 it stays hidden.
    if (m_pSlider) m_pSlider->setVisible(list->getContentSize().height > kSliderHeight);

    // The loop below adds tips to the list, so it runs over a copy; adding children while
    // iterating the list's own container would invalidate the iteration.
    std::vector<Widget*> pictures;
    for (engine::Node* child : list->getChildren())
        if (auto* w = dynamic_cast<Widget*>(child)) pictures.push_back(w);
    // Must be read before the tips move over: 10 pictures with 10 tips would give 20 afterwards.
    m_nPictures = int(list->getChildrenCount());
    m_nItemCount = m_nPictures;
    for (Widget* picture : pictures) {
        picture->setColor(engine::Color3B(255, 255, 255));
        picture->setOpacity(255);
        const engine::Size size = picture->getContentSize();

        Widget* hook = m_pHook->clone();
        hook->setName(kHookName);
        hook->setPosition(0.5f * size.width, 0.8f * size.height);
        const float sx = picture->getScaleX();
        // Cancels the scale inherited from the picture: at 0.5 the hook gets 2, a net width scale
        // of 1. A zero scale falls back to 1 to avoid the division.
        hook->setScale(sx != 0.f ? 1.f / sx : 1.f);
        hook->setVisible(false);
        picture->addChild(hook, 1);

        const std::string tipName = picture->getName() + kTipSuffix;
        auto* tip = dynamic_cast<Widget*>(Helper::childByName(picture, tipName));
        if (!tip) continue;
        scene_util::BindButton(tip, kTagTip, [this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
        // Removal drops the parent's reference, which may be the last one; this extra one keeps
        // the tip alive until the list holds it.
        tip->retain();
        tip->removeFromParent();
        // Turns a position measured from the picture's lower left corner into list coordinates. A
        // tip at (80, 50) in a 100 x 60 picture placed at (300, 200) lands at (330, 220).
        tip->setPosition(tip->getPositionX() - size.width / 2 + picture->getPositionX(),
                         tip->getPositionY() - size.height / 2 + picture->getPositionY());
        list->addChild(tip);
        tip->release();
    }
}

void GameGallery::lock(int event) {
    if (m_onLock) m_onLock(this, event);
}

void GameGallery::setGalleryVisible(bool show) {
    if (show) {
        lock(kLock);
        setGalleryObjState();
    } else {
        lock(kUnlock);
    }
    setVisible(show);
}

// Takes each discovery with flag 1 whose type has a picture on this list, so finds belonging to
// other lists are not counted. An armaName "cat" shows the hook on "img_cat" and hides
// "img_cat_tip". Without a list, record or type table the label still gets written, with 0 found.
void GameGallery::setGalleryObjState() {
    int found = 0;
    GalleryTips* gallery = GalleryTips::m_sSingleton;
    ArmaDataMgr* types = CityMgr::m_sSingleton ? CityMgr::m_sSingleton->getArmaDataMgr() : nullptr;
    if (m_pList && gallery && types) {
        for (const auto& [id, flag] : gallery->getDiscoveries()) {
            const ArmaData* type = types->getObjData_byID(id);
            if (!type) continue;
            const std::string name = "img_" + type->armaName;
            auto* picture = dynamic_cast<Widget*>(Helper::childByName(m_pList, name));
            if (!picture || flag != 1) continue;
            picture->setColor(engine::Color3B(255, 255, 255));
            picture->setOpacity(255);
            if (engine::Node* hook = picture->getChildByName(kHookName)) hook->setVisible(true);
            if (engine::Node* tip = Helper::childByName(m_pList, name + kTipSuffix)) tip->setVisible(false);
            ++found;
        }
    }
    if (m_pLayout)
        if (auto* count = Helper::seekByPath<engine::ui::TextBMFont>(m_pLayout, "img_bottom/txt_count"))
            count->setString(std::to_string(found) + "/" + std::to_string(m_nItemCount));
}

// Call it after loadObjJson, which resets the total. The label is not rewritten here; the new
// total appears with the next setGalleryObjState.
void GameGallery::forceSetUI(int count, bool shelter) {
    // The list also holds the tip buttons moved onto it: the real count is the pictures'.
    m_nItemCount = count > 0 ? count : m_nPictures;
    if (m_pLayout)
        if (Widget* cover = Helper::seekWidgetByName(m_pLayout, "pn_shelter")) cover->setVisible(shelter);
}

void GameGallery::showTip() {
    UIMsgBox* box = UiCommonMsgBox::get();
    if (!box || !box->Open(kMsgBoxStyle, nullptr, scene_util::Word(kWordTip).c_str(), nullptr, kMsgBoxTag))
        engine::log("GameGallery: the tip box cannot show now");
}

void GameGallery::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    // All tip buttons share one tag, so each opens the same text.
    switch (w->getTag()) {
        case kTagClose:
            scene_util::PlayClick("nom_button_click_2");
            lock(kUnlock);
            setVisible(false);
            break;
        case kTagTip:
            scene_util::PlayClick("nom_button_click");
            showTip();
            break;
        default: break;
    }
}

void GameGallery::scrollEvent(engine::Ref*, int type) {
    if (type != int(engine::ui::ScrollView::EventType::SCROLLING) || !m_pScroll) return;
    // Swallows the first scrolling event after a loadObjJson call, leaving the slider where it
    // was.
    if (m_bSkipScroll) {
        m_bSkipScroll = false;
        return;
    }
    if (m_pSlider) m_pSlider->setPercent(scene_util::ScrolledPercent(m_pScroll));
}

void GameGallery::sliderCallback(engine::Ref*, int type) {
    if (type != int(engine::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) || !m_pSlider || !m_pScroll) return;
    m_pScroll->jumpToPercentVertical(float(m_pSlider->getPercent()));
}

// Both steps run on one key press, so panel and box can close together. False means neither was
// open and the key is still unused.
bool GameGallery::TryToCloseGallery() {
    bool used = false;
    if (isVisible()) {
        scene_util::PlayClick("nom_button_click_2");
        lock(kUnlock);
        setVisible(false);
        used = true;
    }
    // The tip box closes also over a hidden panel.
    UIMsgBox* box = UiCommonMsgBox::get();
    // The message box is shared; the tag check leaves boxes opened under another tag alone.
    if (box && box->IsShown() && box->getTag() == kMsgBoxTag) {
        box->CloseMandatory();
        used = true;
    }
    return used;
}
