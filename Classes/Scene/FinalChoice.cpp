/*
 * Builds a two-choice panel from a layout and routes its touches. Creation loads the layout, binds
 * the buttons and adds the text; afterwards onClickUiW turns a finished touch into hiding the
 * panel or opening the share card, and then passes it to the owner's callback. When the layout
 * cannot be read, creation still succeeds, but the node stays empty and its layout pointer null.
 */
#include "Scene/FinalChoice.h"

#include "Common/UtilUI.h"
#include "Scene/GameShare.h"
#include "Scene/SceneUtil.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

FinalChoice* FinalChoice::create() {
    auto* f = new FinalChoice();
    if (!f->init()) {
        delete f;
        return nullptr;
    }
    f->autorelease();
    return f;
}

bool FinalChoice::init() {
    if (!engine::Node::init()) return false;
    initUI();
    return true;
}

void FinalChoice::initUI() {
    scene_util::SetLangTrans(true);
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (m_pLayout) UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    // Switched off before the null check, so that the early return below cannot leave the
    // redirection on for later loads.
    scene_util::SetLangTrans(false);
    if (!m_pLayout) {
        engine::log("FinalChoice: layout \"%s\" not read", kLayout);
        return;
    }
    addChild(m_pLayout, 1);
    setContentSize(m_pLayout->getContentSize());

    auto listen = [this](Widget* b, int tag) {
        scene_util::BindButton(b, tag, [this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    };
    if (Widget* bg = Helper::seekWidgetByName(m_pLayout, "img_bg")) bg->setTouchEnabled(true);
    listen(Helper::seekWidgetByName(m_pLayout, "btn_save"), kTagSave);
    listen(Helper::seekWidgetByName(m_pLayout, "btn_not"), kTagNot);

    engine::ui::Text* label = engine::ui::Text::create(scene_util::Word(kWordText), "", kFontSize);
    UtilUI::setCustomFont(label);
    // The text goes to half the visible width and 50 below img_text: with img_text at y 400 it
    // lands at 350, and without that widget at -50.
    const Widget* anchor = Helper::seekWidgetByName(m_pLayout, "img_text");
    label->setPosition(engine::Director::getInstance()->getVisibleSize().width * 0.5f,
                       (anchor ? anchor->getPositionY() : 0.f) - 50.f);
    UtilUI::setTextPositionOffset(label);
    m_pLayout->addChild(label);

    if (Widget* share = Helper::seekWidgetByName(m_pLayout, "btn_share")) share->setVisible(false);
    if (Widget* close = Helper::seekWidgetByName(m_pLayout, "btn_x")) {
        listen(close, kTagClose);
        close->setVisible(false);
    }
}

void FinalChoice::showShareBtn(bool) {
    if (Widget* share = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "btn_share") : nullptr)
        share->setVisible(false);
}

void FinalChoice::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    switch (w->getTag()) {
        case kTagSave:
        case kTagNot:
            scene_util::PlayClick("nom_button_click");
            onClickChoiceBtn();
            break;
        case kTagClose: onClickChoiceBtn(); break;
        case kTagShare:
            if (m_pShare) m_pShare->ShowShareScene(true);
            break;
        default: break;
    }
    // Comes last, so the owner finds the panel already hidden after a choice or a close. Widgets
    // whose tag the switch ignores are reported too.
    if (m_onClick) m_onClick(sender, TouchType::ENDED);
}
