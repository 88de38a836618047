/*
 * Builds the card's widgets once, hidden, and then fills, shows and photographs them on demand. A
 * host fills in the texts and picture through one of the two setShareData methods and shows the
 * card with ShowShareScene; a tap on a target runs ShotScreen, and the capture's completion ends
 * in afterCapture, which hides everything again. The button panel can hang under a different
 * parent than the card, so its visibility is set separately from the card's and its buttons are
 * looked up from m_pBtns, not from the layout.
 */
#include "Scene/GameShare.h"

#include "Common/UtilUI.h"
#include "Scene/SceneUtil.h"
#include "Stage/CStageInfoMgr.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"
#include "UI/UiColorText.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// Tags are handed out by position in initUI, so this order must match the kTag values: index 2,
// "btn_wb", gets 20701 + 2 = 20703, which is kTagWb.
const char* const kTargets[] = {"btn_chirr", "btn_wendle", "btn_wb", "btn_facebook"};
}

GameShare* GameShare::create() {
    auto* s = new GameShare();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

GameShare::~GameShare() {
    if (m_pBtns) m_pBtns->release();
}

// Succeeds even when the layout could not be read: initUI then only logs, the widget pointers stay
// null, and the later methods test them before use.
bool GameShare::init() {
    if (!engine::Node::init()) return false;
    initUI();
    setVisible(false);
    if (m_pBtns) m_pBtns->setVisible(false);
    return true;
}

void GameShare::initUI() {
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pLayout) {
        engine::log("GameShare: layout \"%s\" not read", kLayout);
        return;
    }
    addChild(m_pLayout);
    setContentSize(m_pLayout->getContentSize());

    auto listen = [this](Widget* b, int tag) {
        scene_util::BindButton(b, tag, [this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    };
    m_pBtns = Helper::seekWidgetByName(m_pLayout, "pn_btns");
    if (m_pBtns) {
        m_pBtns->retain();
        for (int i = 0; i < 4; ++i) listen(Helper::seekWidgetByName(m_pBtns, kTargets[i]), kTagChirr + i);
    }
    listen(Helper::seekWidgetByName(m_pLayout, "btn_X"), kTagClose);

    Widget* share = Helper::seekWidgetByName(m_pLayout, "pn_share");
    if (!share) return;
    for (const char* name : {"lb_share", "lb_kill", "lb_soul"}) {
        if (auto* t = Helper::seekByName<engine::ui::Text>(share, name)) {
            UtilUI::setCustomFont(t);
            UtilUI::setTextPositionOffset(t);
        }
    }
    // Created only when "pn_share" exists; otherwise m_pText stays null and showText returns
    // without drawing.
    m_pText = UiColorText::create();
    m_pText->setPosition(0, 0);
    share->addChild(m_pText);
}

// Call it after the card's scale is set, since the size is divided by that scale. At a scale of
// 0.8 on a 1280 x 720 view the backdrop becomes 1760 x 990, which covers 1408 x 792 once scaled. A
// scale of zero counts as 1 to avoid dividing by zero.
void GameShare::ResetUIState() {
    Widget* black = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "pn_black") : nullptr;
    if (!black) return;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float sx = getScaleX() != 0.f ? getScaleX() : 1.f;
    const float sy = getScaleY() != 0.f ? getScaleY() : 1.f;
    black->setContentSize(engine::Size(1.1f * visible.width / sx, 1.1f * visible.height / sy));
}

// stage selects the special cards and stageId only feeds the default case, so stage 9 gives
// "bonus1" whatever stageId holds.
void GameShare::stageLabel(int stage, int stageId, std::string& label, std::string& picture) {
    switch (stage) {
        case 9:
            label = "bonus1";
            picture = "bonus_1.png";
            break;
        case 10:
            label = "bonus2";
            picture = "bonus_2.png";
            break;
        case 11:
            label = "7";
            picture = "act_7.png";
            break;
        default:
            label = std::to_string(stageId - 1);
            picture = "act_" + label + ".png";
            break;
    }
}

// The returned position lies behind the inserted text, so a following call cannot match inside it.
// With "%d-%d" and "7" the text becomes "7-%d" and the result is 1; the next search starts there
// and finds the second mark at 2.
size_t GameShare::replaceMark(std::string& text, const std::string& with, size_t from) {
    const size_t at = text.find("%d", from);
    if (at == std::string::npos) return std::string::npos;
    text.replace(at, 2, with);
    return at + with.size();
}

void GameShare::showText(const std::string& text) {
    if (!m_pText || !m_pLayout) return;
    auto* model = Helper::seekByPath<engine::ui::Text>(m_pLayout, "pn_share/lb_share");
    m_pText->setColorText(kStyle, model, text, engine::Size(0, 0));
}

void GameShare::showPicture(const std::string& file) {
    auto* picture = m_pLayout ? Helper::seekByPath<engine::ui::ImageView>(m_pLayout, "pn_share/img_share") : nullptr;
    if (!picture) return;
    const std::string path = kPictureFolder + file;
    // The switch is on for this one load only. A return added between the two calls would leave it
    // on for later loads.
    scene_util::SetLangTrans(true);
    const bool loaded = picture->loadTexture(path);
    scene_util::SetLangTrans(false);
    // A missing picture leaves the place empty rather than showing the last card's.
    picture->setVisible(loaded);
    if (!loaded) engine::log("GameShare: picture \"%s\" missing", path.c_str());
}

void GameShare::setShareData_Score(std::string& name, int stageId, int rank, int kills, int score) {
    if (m_pText) m_pText->clearText();
    // The stage manager's current stage, when there is a manager, decides between special and
    // ordinary cards; the ordinary label is still counted from the stageId argument.
    const int stage = CStageInfoMgr::m_sSingleton ? CStageInfoMgr::m_sSingleton->GetCurStageId() : stageId;
    std::string label, picture;
    stageLabel(stage, stageId, label, picture);
    const std::string rankText = rank >= 1 ? std::to_string(rank) : scene_util::Word(kWordNoRank);

    std::string line = scene_util::Word(kWordStage);
    const size_t next = replaceMark(line, label);
    if (next != std::string::npos) replaceMark(line, rankText, next);
    // The name is put in front only after the marks are filled, so a "%d" typed in a name cannot
    // take the stage label.
    showText(UiColorText::escapeMarkup(name) + "\n" + line);

    if (m_pLayout) {
        if (auto* t = Helper::seekByPath<engine::ui::Text>(m_pLayout, "pn_share/lb_kill"))
            t->setString(std::to_string(kills));
        if (auto* t = Helper::seekByPath<engine::ui::Text>(m_pLayout, "pn_share/lb_soul"))
            t->setString(std::to_string(score));
    }
    showPicture(picture);
}

void GameShare::setShareData_GoodEnd(std::string& name, std::string& value) {
    if (m_pText) m_pText->clearText();
    std::string lines = scene_util::Word(kWordGoodEnd) + "\n" + scene_util::Word(kWordGoodEndMore);
    // Both words are joined before the search, so the mark may stand in either; only the first one
    // is filled.
    replaceMark(lines, UiColorText::escapeMarkup(value));
    showText(UiColorText::escapeMarkup(name) + "\n" + lines);
    showPicture("good_end.png");
}

void GameShare::setButtonsVisible(bool visible) {
    if (m_pBtns)
        for (const char* name : kTargets)
            if (Widget* b = Helper::seekWidgetByName(m_pBtns, name)) b->setVisible(visible);
    if (m_pLayout)
        if (Widget* close = Helper::seekWidgetByName(m_pLayout, "btn_X")) close->setVisible(visible);
}

void GameShare::ShowShareScene(bool show) {
    setVisible(show);
    if (m_pBtns) m_pBtns->setVisible(show);
    // ShotScreen leaves the single buttons hidden, so each new showing has to turn them on again.
    if (show) setButtonsVisible(true);
}

void GameShare::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    scene_util::PlayClick("nom_button_click");
    const int tag = w->getTag();
    if (tag >= kTagChirr && tag <= kTagFacebook) {
        ShotScreen();
    } else if (tag == kTagClose) {
        ShowShareScene(false);
    }
}

void GameShare::ShotScreen() {
    // Must come before the capture request, or the buttons would be in the picture.
    setButtonsVisible(false);
    CFileManagerLight* files = CCFileUtilsPack::subFileSys();
    // Without the pack layer the engine puts a relative name below its writable folder.
    const std::string path = std::string(files ? files->getWritePath() : "") + kShareFile;
    // The completion may run after this card is deleted. The lambda's plain this pointer does not
    // keep the card alive, so the weak pointer is tested before any member is touched.
    std::weak_ptr<int> alive = m_alive;
    engine::utils::captureScreen(
        [this, alive](bool ok, const std::string& file) {
            if (alive.expired()) {
                engine::log("GameShare: capture of \"%s\" finished after the card was gone", file.c_str());
                return;
            }
            afterCapture(ok, file);
        },
        path);
}

void GameShare::afterCapture(bool succeed, const std::string& path) {
    engine::log("GameShare: capture %s \"%s\"", succeed ? "written to" : "failed for", path.c_str());
    setVisible(false);
    if (m_pBtns) m_pBtns->setVisible(false);
}
