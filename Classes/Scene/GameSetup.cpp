/*
 * Builds a settings panel out of three layouts and keeps its pictures in step with one 64-bit word
 * of flags in the save record. init loads the layouts, makes the rows and volume bars, draws the
 * saved state and leaves the panel hidden; setSetupVisible then shows or hides it for a caller.
 * Button touches arrive at onClickUiW, which picks the action by the widget's tag, changes the
 * flags and has the set... methods redraw. The members for the two volume levels are kept beside
 * the flags so that muting does not lose them. The row makers must run before the methods that
 * light a row, because those find rows by the tags given there.
 */
#include "Scene/GameSetup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/UtilUI.h"
#include "Record/GameRecord.h"
#include "Scene/SceneFlow.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Task/BootTask.h"
#include "Task/CCZanTaskManager.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using engine::ui::Button;
using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::TextureResType;
using engine::ui::Widget;

namespace {

// The words of the panel's title, its name button and its language button.
constexpr int kWordTitle = 73, kWordRename = 89, kWordLanguage = 51;
// The languages' names, each in its own language, in the order of the list.
constexpr int kWordLanguageName0 = 29;

// One language's pictures: a sprite frame for its row in the list, and the two states of the
// button that opens the list.
struct LanguageRow {
    const char* listPicture;
    const char* buttonNormal;
    const char* buttonPressed;
};
// The index is the number stored in the language flag, and also the offset for the row tag, the
// button tag and the name's word. Changing the order would give an existing save another language.
const LanguageRow kLanguageRows[GameSetup::kLanguages] = {
    {"ui_lang_ch.png", "ui_btn_lang_nor_cn.png", "ui_btn_lang_down_cn.png"},
    {"ui_lang_tw.png", "ui_btn_lang_nor_tw.png", "ui_btn_lang_down_tw.png"},
    {"ui_lang_en.png", "ui_btn_lang_nor_en.png", "ui_btn_lang_down_en.png"},
    {"ui_lang_jp.png", "ui_btn_lang_nor_jp.png", "ui_btn_lang_down_jp.png"},
    {"ui_lang_ko.png", "ui_btn_lang_nor_ko.png", "ui_btn_lang_down_ko.png"},
    {"ui_lang_fr.png", "ui_btn_lang_nor_fr.png", "ui_btn_lang_down_fr.png"},
    {"ui_lang_it.png", "ui_btn_lang_nor_it.png", "ui_btn_lang_down_it.png"},
    {"ui_lang_de.png", "ui_btn_lang_nor_de.png", "ui_btn_lang_down_de.png"},
    {"ui_lang_es.png", "ui_btn_lang_nor_es.png", "ui_btn_lang_down_es.png"},
    {"ui_lang_tr.png", "ui_btn_lang_nor_tr.png", "ui_btn_lang_down_tr.png"},
    {"ui_lang_ru.png", "ui_btn_lang_nor_ru.png", "ui_btn_lang_down_ru.png"},
    {"ui_lang_po.png", "ui_btn_lang_nor_po.png", "ui_btn_lang_down_po.png"},
    {"ui_lang_pt.png", "ui_btn_lang_nor_pt.png", "ui_btn_lang_down_pt.png"},
};

// One choice of window: its picture in the list, and the two states of the button that opens the
// list.
struct WindowRow {
    const char* picture;  // rows 0-3 a sprite frame, row 4 a file
    const char* buttonNormal;
    const char* buttonPressed;
};
// For rows 0 to 3 the index is the value of the windowSize flag; row 4 stands for full screen,
// which has a flag of its own and leaves windowSize as it was.
const WindowRow kWindowRowsTable[GameSetup::kWindowRows] = {
    {"1280x720.png", "ui_res_nor_1280x720.png", "ui_res_down_1280x720.png"},
    {"1600x900.png", "ui_res_nor_1600x900.png", "ui_res_down_1600x900.png"},
    {"1920x1080.png", "ui_res_nor_1920x1080.png", "ui_res_down_1920x1080.png"},
    {"2560x1440.png", "ui_res_nor_2560x1440.png", "ui_res_down_2560x1440.png"},
    {"game_field/ui/MultiLanguageText/ui_image_res_full.png", "ui_btn_pause_full_nor.png",
     "ui_btn_pause_full_down.png"},
};

// The button shows the current state, not the action: setSoundUI loads the mute pair while the
// mute flag is on and the sound pair while it is off.
const char* const kMuteNormal = "ui_btn_setup_mute_nor.png";
const char* const kMutePressed = "ui_btn_setup_mute_down.png";
const char* const kSoundNormal = "ui_btn_setup_sound_nor.png";
const char* const kSoundPressed = "ui_btn_setup_sound_down.png";

// The two numbers belong together: the thirteen rows above at 42 each take 546, and the gap of 10
// over the first makes 556. Another language needs both the table and kListMaxInner to grow.
constexpr float kListRowHeight = 42.f;
constexpr float kListMaxInner = 556.f;

using scene_util::PlayClick;
using scene_util::SetLangTrans;
using scene_util::Word;

// A null root gives null, so lookups can be nested without a test between them: if a strip is not
// in the layout, neither are its children.
Widget* child(engine::Node* root, const char* path) { return root ? Helper::seekWidgetByPath(root, path) : nullptr; }

// Takes null quietly, which lets the result of child or find be passed straight in.
void show(Widget* w, bool on) {
    if (w) w->setVisible(on);
}

}  // namespace

// The panel comes back autoreleased, so the caller has to add it to a parent or retain it to keep
// it. A failed init deletes it at once, as no one else holds it yet.
GameSetup* GameSetup::create() {
    auto* p = new GameSetup();
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

GameSetup::GameSetup() = default;

// The message box opened from a window row is given this panel and a callback that captures it, so
// the tie is given up first. The release matches the retain in init.
GameSetup::~GameSetup() {
    scene_util::DisownBox(this);
    if (m_pKeyboard) {
        if (engine::EventDispatcher* d = getEventDispatcher()) d->removeEventListener(m_pKeyboard);
        m_pKeyboard->release();
    }
}

// Paths start at m_pMain. The window and language layouts are added there under the names
// screenSetting and langSetting, so they are reached the same way. If the main layout was not
// read, the result is null.
Widget* GameSetup::find(const char* path) const { return child(m_pMain, path); }

// Without a save record the flags read as 0, and setFlags drops what it is given.
uint64_t GameSetup::flags() const { return m_pSave ? m_pSave->sysFlags : 0; }
// Replaces the whole word, so a caller must start from a current copy; an old one would undo
// changes made to other fields in between.
void GameSetup::setFlags(uint64_t f) {
    if (m_pSave) m_pSave->sysFlags = f;
}

// The tag decides what a touch does, since one handler serves all buttons set up here. It replaces
// the tag the widget had from the layout.
void GameSetup::listen(Widget* button, int tag) {
    if (!button) return;
    button->setTag(tag);
    button->setTouchEnabled(true);
    button->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
}

// Runs once per panel. The steps depend on each other: widgets first, then rows and bars, then the
// saved state drawn on them, and last the change marks cleared.
bool GameSetup::init() {
    if (!engine::Node::init()) return false;
    m_pSound = SoundEnvelope::getInstance();
    m_pSave = CGameRecord::getInstance()->getSysSave();

    // The switch is on for this layout and off again before the two others are read, so it must be
    // reset even when the load fails. That is why the null test comes after it.
    SetLangTrans(true);
    m_pMain = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    SetLangTrans(false);
    if (!m_pMain) {
        engine::log("GameSetup: layout \"%s\" not read", kLayout);
        // With m_pMain null the panel still exists but does nothing: find gives null,
        // isSetupVisible is false and setSetupVisible returns at once. No keyboard listener is
        // made in that case.
        return true;  // an empty panel: the content error is already shown
    }
    scene_util::SetWords(
        m_pMain,
        {{"img_title/lb_title", kWordTitle}, {"pn_name/btn_write", kWordRename}, {"pn_ui/btn_lang", kWordLanguage}});
    // A missing window layout is tolerated: initWindow and setWindowState look for it by name and
    // skip their row work when it is not there.
    if (Widget* screen = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kScreenLayout)) {
        screen->setName("screenSetting");
        m_pMain->addChild(screen, 1);
        screen->setVisible(false);
        UtilUI::setIsEnableAntiAlias_exportjson(kScreenLayout, false);
    }
    setContentSize(m_pMain->getContentSize());
    addChild(m_pMain);

    listen(find("btn_X"), TAG_CLOSE);
    // The plus and minus buttons lose their touch as well as their picture.
    for (const char* strip : {"pn_bgm", "pn_sfx"}) {
        for (const char* hidden : {"btn_add", "btn_minus"}) {
            if (Widget* w = child(find(strip), hidden)) {
                w->setTouchEnabled(false);
                w->setVisible(false);
            }
        }
        show(child(find(strip), "scrollview"), false);
    }
    listen(find("pn_bgm/btn_mute"), TAG_MUSIC_MUTE);
    listen(find("pn_sfx/btn_mute"), TAG_EFFECT_MUTE);

    listen(find("pn_window/btn_screen"), TAG_WINDOW_OPEN);
    // initWindow gives the rows the tags that setWindowState searches for, so it goes first. The
    // two -1 values say that no row is lit yet.
    initWindow();
    const uint64_t f = flags();
    setWindowState(-1, -1, int(sys_flags::fullScreen.get(f)), int(sys_flags::windowSize.get(f)));
    listen(find("pn_window/btn_3dSFX"), TAG_PAN);

    if (auto* name = dynamic_cast<engine::ui::Text*>(find("pn_name/lb_name"))) {
        UtilUI::setCustomFont(name);
        UtilUI::setTextPositionOffset(name);
    }
    if (auto* field = dynamic_cast<engine::ui::TextField*>(find("pn_write/txt_name"))) {
        field->setMaxLengthEnabled(true);
        field->setMaxLength(10);
        field->setPlaceHolder(Word(9));
        field->addEventListener(
            [this](engine::Ref* s, engine::ui::TextField::EventType e) { TextFieldListener(s, int(e)); });
    }
    if (auto* tip = dynamic_cast<engine::ui::Text*>(find("pn_write/lb_tip"))) {
        tip->setString(Word(8));
        UtilUI::setCustomFont(tip);
        UtilUI::setTextPositionOffset(tip);
    }
    listen(find("pn_name/btn_write"), TAG_NAME_OPEN);
    listen(find("pn_write/btn_close"), TAG_NAME_CLOSE);
    listen(find("pn_write/btn_ok"), TAG_NAME_OK);
    setPlayerName();
    // Remembers the resting heights of up to seven children, leaving out child 0, which stays put
    // when the others are lifted. The height of child i is therefore at index i - 1, as
    // TextFieldListener expects.
    if (Widget* write = find("pn_write")) {
        const auto& kids = write->getChildren();
        for (size_t i = 1; i < kids.size() && m_writeRestY.size() < 7; ++i)
            m_writeRestY.push_back(kids.at(i)->getPositionY());
    }

    if (Widget* lang = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLangLayout)) {
        lang->setName("langSetting");
        UtilUI::setIsEnableAntiAlias_exportjson(kLangLayout, false);
        m_pMain->addChild(lang, 1);
        lang->setVisible(false);
        m_pLangList = dynamic_cast<engine::ui::ScrollView*>(child(lang, "scrollview"));
        if (m_pLangList) {
            m_pLangList->setScrollBarEnabled(false);
            m_pLangList->addEventListener(
                [this](engine::Ref* s, engine::ui::ScrollView::EventType e) { langscrollEvent(s, int(e)); });
            m_langRect = engine::Rect(m_pLangList->getPosition().x, m_pLangList->getPosition().y,
                                      m_pLangList->getContentSize().width, m_pLangList->getContentSize().height);
        }
        m_pLangSlider = dynamic_cast<engine::ui::Slider*>(child(lang, "slider"));
        if (m_pLangSlider) {
            m_pLangSlider->addEventListener(
                [this](engine::Ref* s, engine::ui::Slider::EventType e) { sliderCallback(s, int(e)); });
            // Percent 0 is the top of the list.
            m_pLangSlider->setPercent(0);
        }
    }
    listen(find("pn_ui/btn_lang"), TAG_LANG_OPEN);
    // The rows have to exist before setLanguage can mark the saved one.
    initLanguage();
    setLanguage(-1, int(sys_flags::language.get(flags())));

    // The bars must be made before setSoundUI shows them. The levels must be read before it too,
    // because it writes the kept level back into the flags and would otherwise overwrite the saved
    // one.
    initVolume();
    m_nMusicLevel = int(sys_flags::musicLevel.get(flags()));
    m_nEffectLevel = int(sys_flags::effectLevel.get(flags()));
    // The last argument is true so that a saved mute is respected: the bars stay dark, yet the
    // level under it is kept.
    setSoundUI(kChannelMusic, m_nMusicLevel, true);
    setSoundUI(kChannelEffect, m_nEffectLevel, true);
    setPanUI();
    m_pMain->setVisible(false);
    // setSoundUI has just marked the sound as changed. Clearing the marks here keeps the mere
    // building of the panel from counting as a change to be saved.
    m_bWindowChanged = false;
    m_bSoundChanged = false;

    m_pKeyboard = engine::EventListenerKeyboard::create();
    // Our own reference keeps the pointer valid until the destructor has removed the listener.
    m_pKeyboard->retain();
    m_pKeyboard->onKeyPressed = [this](engine::KeyCode key, engine::Event*) { onKeyBoardPressed(int(key)); };
    if (engine::EventDispatcher* d = getEventDispatcher()) d->addEventListenerWithSceneGraphPriority(m_pKeyboard, this);
    return true;
}

// Makes the window rows from one template, which itself becomes row 0 while the others are clones
// of it. The list of scales decides how many sizes can be picked: with two entries, rows 0 and 1
// work, rows 2 and 3 are darkened, and row 4, full screen, works regardless.
void GameSetup::initWindow() {
    Widget* screen = find("screenSetting");
    if (!screen) return;
    listen(child(screen, "btn_X"), TAG_WINDOW_CLOSE);
    std::vector<float> scales;
    UtilUI::getWindowScaleSupoortList(UtilUI::getDeviceScreenSize(), engine::Size(1280.f, 720.f), scales);
    Widget* tmpl = child(screen, "pn_1x");
    if (!tmpl) return;
    for (int i = 0; i < kWindowRows; ++i) {
        Widget* row = tmpl;
        if (i > 0) {
            row = tmpl->clone();
            screen->addChild(row);
        }
        // Rows go downwards 53 apart: row 0 at 409, row 4 at 197.
        row->setPosition(engine::Vec2(515.f, 409.f - 53.f * float(i)));
        // Row tags run from 63 to 67, just after the language rows' 50 to 62. setWindowState uses
        // these numbers, so they must change together.
        row->setTag(63 + i);
        listen(child(row, "btn_lang"), TAG_WINDOW_ROW0 + i);
        show(child(row, "img_highlight"), false);
        show(child(row, "img_hock"), false);
        auto* full = dynamic_cast<ImageView*>(child(row, "img_full"));
        if (full) {
            if (i < 4) {
                full->loadTexture(kWindowRowsTable[i].picture, TextureResType::PLIST);
            } else {
                SetLangTrans(true);
                full->loadTexture(kWindowRowsTable[i].picture);
                SetLangTrans(false);
                UtilUI::setIsEnableAntiAlias_image(kWindowRowsTable[i].picture, false);
            }
        }
        if (i == 4) show(child(row, "img_line"), false);
        if (i == 4 || size_t(i) < scales.size()) {
            show(child(row, "img_black"), false);
        } else {
            // A size not on the list takes no touch, so its row cannot be chosen by hand; the dark
            // picture shows why.
            if (Widget* b = child(row, "btn_lang")) b->setTouchEnabled(false);
            if (full) {
                full->setColor(engine::Color3B(0, 0, 0));
                full->setOpacity(150);
            }
            show(child(row, "img_black"), true);
        }
    }
}

// Fills the language list with clones of a hidden template. The inner height is the larger of the
// list's own height and 556: a list 400 high gets 556 and a slider, while one 600 high shows all
// rows at once, so its inner height is 600 and the slider is hidden.
void GameSetup::initLanguage() {
    Widget* lang = find("langSetting");
    if (!lang) return;
    listen(child(lang, "btn_X"), TAG_LANG_CLOSE);
    if (!m_pLangList) return;
    const float listHeight = m_pLangList->getContentSize().height;
    float inner = kListMaxInner;
    if (listHeight > kListMaxInner) {
        show(m_pLangSlider, false);
        inner = listHeight;
    } else {
        show(m_pLangSlider, true);
    }
    m_pLangList->setInnerContainerSize(engine::Size(m_pLangList->getContentSize().width, inner));
    Widget* tmpl = child(lang, "pn_lang");
    if (!tmpl) return;
    for (int i = 0; i < kLanguages; ++i) {
        Widget* row = tmpl->clone();
        m_pLangList->addChild(row);
        // Positions are counted from the top of the inner area. With inner 556, row 0 sits at 504
        // and row 12 at 0, which uses the height up exactly.
        row->setPosition(engine::Vec2(9.f, inner - 10.f - kListRowHeight * float(i + 1)));
        // The tag on the row is for setLanguage to find it; the button inside has its own tag for
        // onClickUiW.
        row->setTag(50 + i);
        // Set outright, so the row shows even if the template was hidden in the layout.
        row->setVisible(true);
        listen(child(row, "btn_lang"), TAG_LANG_ROW0 + i);
        show(child(row, "img_black"), false);
        show(child(row, "img_highlight"), false);
        show(child(row, "img_hock"), false);
        if (auto* img = dynamic_cast<ImageView*>(child(row, "img_lang")))
            img->loadTexture(kLanguageRows[i].listPicture, TextureResType::PLIST);
        if (auto* name = dynamic_cast<engine::ui::Text*>(child(row, "lb_lang"))) {
            UtilUI::setCustomFont(name);
            scene_util::SetWord(name, kWordLanguageName0 + i);
        }
    }
    tmpl->setVisible(false);
}

// Makes a rising row of bars for each strip, with the layout's one picture as the first. The bars
// start hidden, and setSoundUI shows as many as the level says.
void GameSetup::initVolume() {
    for (int strip = 0; strip < 2; ++strip) {
        Widget* pn = find(strip == 0 ? "pn_bgm" : "pn_sfx");
        auto* tmpl = dynamic_cast<ImageView*>(child(pn, "img_blue"));
        auto& bars = strip == 0 ? m_musicBars : m_effectBars;
        bars.clear();
        if (!tmpl) continue;
        const float x0 = tmpl->getPositionX();
        for (int i = 0; i < kBars; ++i) {
            ImageView* bar = tmpl;
            if (i > 0) {
                bar = dynamic_cast<ImageView*>(tmpl->clone());
                // A failed clone is left out, so the list may be shorter than kBars; setSoundUI
                // goes by the list's real size.
                if (!bar) continue;
                pn->addChild(bar);
            }
            bar->setPositionX(x0 + 22.f * float(i));
            // The height grows by a tenth per bar: 0.1 for the first, 0.5 for the fifth.
            bar->setScaleY(0.1f * float(i + 1));
            bar->setVisible(false);
            bars.push_back(bar);
        }
    }
}

// Arranges the panel for the title or for the pause; with another caller the layout stays as it
// is. The pause has no pn_ui, so no language button, and its background is 100 lower in height.
// The listed parts move down by 50 there, so btn_X goes from 593 to 543.
void GameSetup::resetUIStyle(int caller) {
    if ((caller != kCallerTitle && caller != kCallerPause) || !m_pMain) return;
    const bool title = caller == kCallerTitle;
    const float dy = title ? 0.f : -50.f;
    if (Widget* ui = find("pn_ui")) {
        ui->setVisible(title);
        if (title) ui->setPosition(engine::Vec2(345.f, 147.f));
    }
    if (Widget* black = find("img_black")) black->setOpacity(title ? 200 : 120);
    if (Widget* bg = find("img_bg")) {
        // Without this the background would keep its picture's own size and the size set next
        // would not hold.
        bg->ignoreContentAdaptWithSize(false);
        bg->setContentSize(engine::Size(640.f, title ? 500.f : 400.f));
        bg->setPosition(engine::Vec2(640.f, 360.f));
    }
    show(find("pn_window"), false);
    const struct {
        const char* name;
        float x, y;
    } places[] = {{"pn_name", 345.f, 465.f},
                  {"pn_bgm", 345.f, 361.f},
                  {"pn_sfx", 345.f, 254.f},
                  {"img_title", 640.f, 571.f},
                  {"btn_X", 950.f, 593.f}};
    for (const auto& p : places)
        if (Widget* w = find(p.name)) w->setPosition(engine::Vec2(p.x, p.y + dy));
}

bool GameSetup::isSetupVisible() const { return m_pMain && m_pMain->isVisible(); }

void GameSetup::setWindowVisible(bool visible) { show(find("screenSetting"), visible); }
void GameSetup::setLanguageVisible(bool visible) { show(find("langSetting"), visible); }

// Swells a row's picture by a tenth while its button is held. The picture is a sibling of the
// button, so it is looked up from the parent.
void GameSetup::setBtnTextClickState(Widget* button, bool pressed) {
    if (!button) return;
    const int tag = button->getTag();
    engine::Node* row = button->getParent();
    Widget* picture = nullptr;
    if (tag >= TAG_LANG_ROW0 && tag < TAG_LANG_ROW0 + kLanguages) {
        picture = child(row, "img_lang");
    } else if (tag >= TAG_WINDOW_ROW0 && tag < TAG_WINDOW_ROW0 + kWindowRows && tag != TAG_WINDOW_ROW0 + 1) {
        picture = child(row, "img_full");
    }
    if (picture) picture->setScale(pressed ? 1.1f : 1.f);
}

// The observer, if set, gets each event first, whatever its type or sender. After that, a press or
// cancel changes nothing but the scale of a row's picture; the action waits for ENDED.
void GameSetup::onClickUiW(engine::Ref* sender, TouchType type) {
    if (m_clickObserver) m_clickObserver(sender, type);
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    const bool row = (tag >= TAG_WINDOW_ROW0 && tag < TAG_WINDOW_ROW0 + kWindowRows) ||
                     (tag >= TAG_LANG_ROW0 && tag < TAG_LANG_ROW0 + kLanguages);
    if (row) {
        if (type == TouchType::BEGAN) setBtnTextClickState(w, true);
        // A cancelled touch must shrink the picture too, or it would stay enlarged after the
        // finger slid off.
        if (type == TouchType::ENDED || type == TouchType::CANCELED) setBtnTextClickState(w, false);
    }
    if (type != TouchType::ENDED) return;
    PlayClick(tag == TAG_CLOSE ? "nom_button_click_2" : "nom_button_click");
    // A copy taken before the switch. setSoundUI writes the flags itself, so a case that calls it
    // must not store this copy afterwards.
    uint64_t f = flags();
    switch (tag) {
        case TAG_CLOSE:
            // Saving comes before hiding, because hiding may start the rebuild of the title scene.
            // With no mark set, nothing is saved here.
            if (m_bWindowChanged || m_bSoundChanged || m_bLanguageChanged) CGameRecord::getInstance()->Saving(false);
            setSetupVisible(false, m_nCaller);
            break;
        case TAG_MUSIC_UP:
        // The level may go one past either end here; setSoundUI brings it back into range.
        case TAG_MUSIC_DOWN: setSoundUI(kChannelMusic, m_nMusicLevel + (tag == TAG_MUSIC_UP ? 1 : -1), false); break;
        case TAG_EFFECT_UP:
        case TAG_EFFECT_DOWN:
            setSoundUI(kChannelEffect, m_nEffectLevel + (tag == TAG_EFFECT_UP ? 1 : -1), false);
            break;
        // Mutes or restores without losing the level. At level 7 the first press sets the flag and
        // darkens the bars while 7 is kept; the second clears it and lights seven again. At level
        // 0 a muted channel stays muted, as there is nothing to return to.
        case TAG_MUSIC_MUTE:
        case TAG_EFFECT_MUTE: {
            const bool music = tag == TAG_MUSIC_MUTE;
            const sys_flags::Field& mute = music ? sys_flags::musicMuted : sys_flags::effectMuted;
            const int channel = music ? kChannelMusic : kChannelEffect;
            const int level = music ? m_nMusicLevel : m_nEffectLevel;
            if (!mute.on(f)) {
                // The flag has to be stored before the call, since setSoundUI reads it back to
                // decide how many bars to light.
                setFlags(mute.with(f, 1));
                setSoundUI(channel, 0, true);
            } else if (level > 0) {
                setFlags(mute.with(f, 0));
                setSoundUI(channel, level, true);
            }
            break;
        }
        case TAG_WINDOW_OPEN: setWindowVisible(true); break;
        case TAG_WINDOW_CLOSE: setWindowVisible(false); break;
        case TAG_PAN:
            m_bSoundChanged = true;
            // The flag means off, so it is flipped, and its raw value is what the sound side gets.
            f = sys_flags::sound3DOff.with(f, sys_flags::sound3DOff.on(f) ? 0 : 1);
            setFlags(f);
            if (m_pSound) m_pSound->ExecPanPlugin(unsigned(sys_flags::sound3DOff.get(f)));
            setPanUI();
            break;
        case TAG_NAME_OPEN:
            show(find("pn_write"), true);
            if (auto* field = dynamic_cast<engine::ui::TextField*>(find("pn_write/txt_name"))) field->setString("");
            break;
        case TAG_NAME_OK: {
            show(find("pn_write"), false);
            auto* field = dynamic_cast<engine::ui::TextField*>(find("pn_write/txt_name"));
            // An empty field closes the box and leaves the name alone.
            if (field && !field->getString().empty()) {
                setFlags(sys_flags::nameToSend.with(flags(), 1));
                CGameRecord::getInstance()->CompleteChangeName(field->getString().c_str());
                // Reads the name back from the record, so the label shows what was stored rather
                // than what was typed.
                setPlayerName();
            }
            // Ending the text input also reports a detach, on which TextFieldListener puts the
            // lifted children back.
            if (field) field->detachWithIME();
            break;
        }
        case TAG_NAME_CLOSE:
            show(find("pn_write"), false);
            if (auto* field = dynamic_cast<engine::ui::TextField*>(find("pn_write/txt_name"))) field->detachWithIME();
            break;
        case TAG_LANG_OPEN: setLanguageVisible(true); break;
        case TAG_LANG_CLOSE: setLanguageVisible(false); break;
        default:
            if (tag >= TAG_WINDOW_ROW0 && tag < TAG_WINDOW_ROW0 + kWindowRows) {
                m_bWindowChanged = true;
                const int oldFull = int(sys_flags::fullScreen.get(f));
                const int oldSize = int(sys_flags::windowSize.get(f));
                // Full screen keeps the chosen size in the flags: from size 2, row 4 gives full 1
                // and size 2. A size row always ends full screen, so row 1 gives full 0 and size
                // 1.
                int newFull = 0, newSize = oldSize;
                if (tag == TAG_WINDOW_ROW0 + 4) {
                    newFull = 1;
                } else {
                    newSize = tag - TAG_WINDOW_ROW0;
                    f = sys_flags::windowSize.with(f, uint64_t(newSize));
                }
                setFlags(sys_flags::fullScreen.with(f, uint64_t(newFull)));
                setWindowState(oldFull, oldSize, newFull, newSize);
                UIMsgBox* box = UiCommonMsgBox::get();
                // The choice is already stored by now, so a box that cannot open costs only the
                // notice.
                if (!box || !box->Open(
                                UIMsgBox::STYLE_OK | UIMsgBox::STYLE_DARK, nullptr, Word(3).c_str(),
                                [this](unsigned short code) { msgCallback(code); }, kMsgBoxTag, this))
                    engine::log("GameSetup: the window notice cannot show now");
            } else if (tag >= TAG_LANG_ROW0 && tag < TAG_LANG_ROW0 + kLanguages) {
                const int n = tag - TAG_LANG_ROW0;
                const int old = int(sys_flags::language.get(f));
                // Picking the current language leaves the list open and sets no mark, so it causes
                // no rebuild on closing.
                if (n == old) break;
                m_bLanguageChanged = true;
                setLanguage(old, n);
                setFlags(sys_flags::language.with(flags(), uint64_t(n)));
                setLanguageVisible(false);
            }
            break;
    }
}

// The list of sizes closes once the notice is confirmed; another code leaves it open.
void GameSetup::msgCallback(unsigned short code) {
    if (code == UIMsgBox::CODE_OK) setWindowVisible(false);
}

// Draws one channel and stores its state. With fromMute false, the level is clamped to 0..kBars,
// becomes the kept level and sets the mute flag itself: going down from 1 gives 0 and mutes, going
// up again unmutes. With fromMute true, the kept level and the flag stay as they are, and a muted
// channel just shows no bars.
void GameSetup::setSoundUI(int channel, int level, bool fromMute) {
    if (channel != kChannelMusic && channel != kChannelEffect) return;
    const bool music = channel == kChannelMusic;
    const sys_flags::Field& mute = music ? sys_flags::musicMuted : sys_flags::effectMuted;
    const sys_flags::Field& levelField = music ? sys_flags::musicLevel : sys_flags::effectLevel;
    int& kept = music ? m_nMusicLevel : m_nEffectLevel;
    auto& bars = music ? m_musicBars : m_effectBars;
    m_bSoundChanged = true;
    int count = level < 0 ? 0 : std::min(level, kBars);
    uint64_t f = flags();
    if (fromMute) {
        if (mute.on(f)) count = 0;
    } else {
        kept = count;
        f = mute.with(f, count == 0 ? 1 : 0);
    }
    if (auto* btn = dynamic_cast<Button*>(find(music ? "pn_bgm/btn_mute" : "pn_sfx/btn_mute"))) {
        const bool muted = mute.on(f);
        btn->loadTextures(muted ? kMuteNormal : kSoundNormal, muted ? kMutePressed : kSoundPressed, "",
                          TextureResType::PLIST);
    }
    for (size_t i = 0; i < bars.size(); ++i) bars[i]->setVisible(int(i) < count);
    // Stores the kept level, not the number of lit bars, so a mute does not erase the level in the
    // save.
    f = levelField.with(f, uint64_t(kept));
    // Must come before setVolume, which works out the volume from the stored flags.
    setFlags(f);
    setVolume(channel);
}

// One step of the level is worth 12, so level 5 gives 60; a muted channel gives 0 whatever its
// level. A number that is neither channel gives -1.
int GameSetup::volumeFor(int which) {
    const uint64_t f = CGameRecord::getInstance()->getSysSave()->sysFlags;
    if (which == kChannelMusic) return sys_flags::musicMuted.on(f) ? 0 : int(sys_flags::musicLevel.get(f)) * 12;
    if (which == kChannelEffect) return sys_flags::effectMuted.on(f) ? 0 : int(sys_flags::effectLevel.get(f)) * 12;
    return -1;
}

// Sends the stored state to the sound side and changes no flag. It reads the record afresh instead
// of using the panel's members, so the flags must be up to date before the call.
void GameSetup::setVolume(int which) {
    if (which != kChannelMusic && which != kChannelEffect && which != kPanSwitch) return;
    SoundEnvelope* sound = SoundEnvelope::getInstance();
    if (which == kPanSwitch) {
        const uint64_t f = CGameRecord::getInstance()->getSysSave()->sysFlags;
        sound->ExecPanPlugin(unsigned(sys_flags::sound3DOff.get(f)));
        return;
    }
    sound->SetTotalVolume(which == kChannelMusic ? 0 : 1, volumeFor(which));
}

// The flag says off, so the tick shows while it is clear.
void GameSetup::setPanUI() { show(find("pn_window/btn_3dSFX/img_ok"), !sys_flags::sound3DOff.on(flags())); }

void GameSetup::setPlayerName() {
    auto* name = dynamic_cast<engine::ui::Text*>(find("pn_name/lb_name"));
    if (!name || !m_pSave) return;
    // One byte longer than the stored name and zeroed, so the text is terminated even when the
    // name fills its whole field.
    char text[sizeof m_pSave->playerName + 1] = {};
    std::memcpy(text, m_pSave->playerName, sizeof m_pSave->playerName);
    name->setString(text);
}

// Moves the highlight from the old row to the new one and redraws the open button; the flags are
// the caller's work.
void GameSetup::setWindowState(int oldFull, int oldSize, int newFull, int newSize) {
    Widget* screen = find("screenSetting");
    // Turns the two flags into a row tag: full screen gives 67 whatever the size, size 2 gives 65,
    // and a negative size gives -1 for no row.
    auto rowOf = [](int full, int size) { return full == 1 ? 67 : (size >= 0 ? 63 + size : -1); };
    const int oldRow = rowOf(oldFull, oldSize), newRow = rowOf(newFull, newSize);
    // The old row is cleared before the new one is lit, so choosing the same row again leaves it
    // lit.
    if (screen && oldRow >= 0) {
        Widget* r = Helper::seekWidgetByTag(screen, oldRow);
        show(child(r, "img_highlight"), false);
        show(child(r, "img_hock"), false);
    }
    if (screen && newRow >= 0) {
        Widget* r = Helper::seekWidgetByTag(screen, newRow);
        show(child(r, "img_highlight"), true);
        show(child(r, "img_hock"), true);
    }
    auto* btn = dynamic_cast<Button*>(find("pn_window/btn_screen"));
    if (!btn) return;
    const int index = newFull == 1 ? 4 : newSize;
    if (index >= 0 && index < kWindowRows)
        btn->loadTextures(kWindowRowsTable[index].buttonNormal, kWindowRowsTable[index].buttonPressed, "",
                          TextureResType::PLIST);
}

// Changes pictures and no flags. A number outside the table is skipped, so -1 as the old language
// means there is no row to clear.
void GameSetup::setLanguage(int oldLanguage, int newLanguage) {
    if (newLanguage >= 0 && newLanguage < kLanguages) {
        if (auto* btn = dynamic_cast<Button*>(find("pn_ui/btn_lang")))
            btn->loadTextures(kLanguageRows[newLanguage].buttonNormal, kLanguageRows[newLanguage].buttonPressed, "",
                              TextureResType::PLIST);
    }
    if (!m_pLangList) return;
    if (oldLanguage >= 0 && oldLanguage < kLanguages) {
        Widget* r = Helper::seekWidgetByTag(m_pLangList, 50 + oldLanguage);
        show(child(r, "img_highlight"), false);
        show(child(r, "img_hock"), false);
    }
    if (newLanguage >= 0 && newLanguage < kLanguages) {
        Widget* r = Helper::seekWidgetByTag(m_pLangList, 50 + newLanguage);
        show(child(r, "img_highlight"), true);
        Widget* hock = child(r, "img_hock");
        Widget* img = child(r, "img_lang");
        if (hock) {
            hock->setVisible(true);
            // The mark stands 30 past the picture's width, which differs by language: a picture at
            // x 100 with width 80 puts it at 210.
            if (img) hock->setPositionX(img->getPositionX() + img->getContentSize().width + 30.f);
        }
    }
}

// Carries the list's position over to the slider.
void GameSetup::langscrollEvent(engine::Ref*, int event) {
    if (event != int(engine::ui::ScrollView::EventType::SCROLLING) || !m_pLangList) return;
    // The mark swallows a single scroll event and clears itself.
    if (m_bSkipLangScroll) {
        m_bSkipLangScroll = false;
        return;
    }
    // Negative when the content is taller than the list: 400 - 556 is -156. The inner area's y
    // runs from -156 at the top to 0 at the bottom, so -156 gives 0 percent, -78 gives 50 and 0
    // gives 100. With equal heights there is nothing to scroll, and the division must not happen.
    const float d = m_pLangList->getContentSize().height - m_pLangList->getInnerContainerSize().height;
    if (d == 0.f) return;
    m_nLangPercent = 100 - int(m_pLangList->getInnerContainer()->getPositionY() / d * 100.f);
    if (m_pLangSlider) m_pLangSlider->setPercent(m_nLangPercent);
}

// The other direction: the slider moves the list, using the same percent with 0 at the top.
void GameSetup::sliderCallback(engine::Ref*, int event) {
    if (event != int(engine::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) || !m_pLangSlider) return;
    m_nLangPercent = m_pLangSlider->getPercent();
    if (m_pLangList) m_pLangList->jumpToPercentVertical(float(m_nLangPercent));
}

// Turns a sideways drag into volume steps. The sender's tag must be one of the two channel
// numbers.
void GameSetup::scrollEvent(engine::Ref* sender, TouchType type) {
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w || (w->getTag() != kChannelMusic && w->getTag() != kChannelEffect)) return;
    const int channel = w->getTag();
    int level = channel == kChannelMusic ? m_nMusicLevel : m_nEffectLevel;
    if (type == TouchType::BEGAN) {
        m_touchBegan = w->getTouchBeganPosition();
        m_lastDrag = m_touchBegan;
    } else if (type == TouchType::MOVED) {
        const engine::Vec2 now = w->getTouchMovePosition();
        const float dx = now.x - m_lastDrag.x;
        // The start point moves along only when a step is made, so small moves add up: 20 and then
        // 15 make 35 and give one step. A single jump of 100 gives one step as well.
        if (dx > 30.f) {
            ++level;
            m_lastDrag = now;
        } else if (dx < -30.f) {
            --level;
            m_lastDrag = now;
        }
    }
    // Runs for each event, even without a step, and with fromMute false. Touching a muted strip
    // whose kept level is above 0 therefore unmutes it.
    setSoundUI(channel, level, false);
}

// Lifts the name box's children by a quarter of the visible height while text is entered, 180 for
// a height of 720. Heights are set from the remembered ones and not added to the current ones, so
// repeated events do not push them further.
void GameSetup::TextFieldListener(engine::Ref*, int event) {
    Widget* write = find("pn_write");
    if (!write || write->getChildren().size() < 2) return;
    const float lift = engine::Director::getInstance()->getVisibleSize().height / 4.f;
    const auto& kids = write->getChildren();
    for (size_t i = 1; i < kids.size() && i - 1 < m_writeRestY.size(); ++i) {
        if (event == int(engine::ui::TextField::EventType::ATTACH_WITH_IME))
            kids.at(i)->setPositionY(m_writeRestY[i - 1] + lift);
        else if (event == int(engine::ui::TextField::EventType::DETACH_WITH_IME))
            kids.at(i)->setPositionY(m_writeRestY[i - 1]);
    }
}

// Showing stores the caller, which the close button later hands back, and starts with clean window
// and sound marks. Hiding tells the pause through its callback, or rebuilds the title scene if the
// language was changed.
void GameSetup::setSetupVisible(bool show, int caller) {
    if (!m_pMain) return;
    m_pMain->setVisible(show);
    engine::EventDispatcher* d = getEventDispatcher();
    if (show) {
        if (d) d->dispatchCustomEvent("MSG_EVENT_INPUT_TEXT_START");
        m_bWindowChanged = false;
        m_bSoundChanged = false;
        m_nCaller = caller;
        // The name may have changed since the panel was built, so it is read again at each
        // showing.
        setPlayerName();
        return;
    }
    if (d) d->dispatchCustomEvent("MSG_EVENT_INPUT_TEXT_END");
    if (caller == kCallerPause && m_pauseCallback) m_pauseCallback(true);
    if (caller == kCallerTitle && m_bLanguageChanged) {
        CCZanTaskManager* manager = CCZanTaskManager::getInstance();
        // If no task of that name and type is found, the cleaning is skipped and the rebuild goes
        // on.
        if (auto* boot = dynamic_cast<BootTask*>(manager->GetUniqueTaskByName("LowLevelTask")))
            boot->MandatoryClean(false);
        DoubleWhirlTask* whirl = DoubleWhirlTask::create("GameStartScene");
        manager->Add("ReloadScene", nullptr, 0, whirl, 0);
        manager->Remove("GameStartScene");
        engine::log("GameSetup: language %d chosen, the title scene is rebuilt", int(sys_flags::language.get(flags())));
    }
    // Forgets the caller, so one showing's caller is not carried over to the next.
    m_nCaller = -1;
}

// Closes the panel with whatever is open on it, and returns false if it was not showing. It sends
// made-up touches to onClickUiW, so saving, sounds and callbacks run just as for a real press.
bool GameSetup::TryToCloseSetupScene() {
    if (!isSetupVisible()) return false;
    UIMsgBox* box = UiCommonMsgBox::get();
    // The box is shared, so it is closed only if its tag says that this panel opened it.
    if (box && box->getTag() == kMsgBoxTag) box->CloseMandatory();
    setLanguageVisible(false);
    setWindowVisible(false);
    Widget* write = find("pn_write");
    if (write && write->isVisible()) {
        // An open name box is confirmed, not dropped: text already typed becomes the name. This
        // comes before btn_X, while the panel is still showing.
        if (Widget* ok = find("pn_write/btn_ok")) onClickUiW(ok, TouchType::ENDED);
    }
    if (Widget* x = find("btn_X")) onClickUiW(x, TouchType::ENDED);
    return true;
}
