/*
 * Gives the front-end screens short ways to reach the language table, the file layer, the sound
 * engine and the shared message box, testing each singleton before use. Word supplies the text for
 * both the widget helpers and ShowConfirm, so a missing language table shows up there as empty
 * text. The helpers keep no state of their own.
 */
#include "Scene/SceneUtil.h"

#include "Sound/SoundEnvelope.h"
#include "Stream/FileManagerSkein.h"
#include "Stream/FileUtilsPack.h"
#include "Stream/LanguageWord.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

namespace scene_util {

// The result is a reference, so the fallback is a static string that outlives the call.
const std::string& Word(int id) {
    static const std::string none;
    return CLanguageWord::m_sSingleton ? CLanguageWord::m_sSingleton->GetRelativeWord(id) : none;
}

void SetWord(engine::ui::Widget* widget, int id) {
    if (auto* b = dynamic_cast<engine::ui::Button*>(widget)) b->setTitleText(Word(id));
    if (auto* t = dynamic_cast<engine::ui::Text*>(widget)) t->setString(Word(id));
}

void SetWords(engine::ui::Widget* root, std::initializer_list<std::pair<const char*, int>> words) {
    if (!root) return;
    for (const auto& [path, id] : words) SetWord(engine::ui::Helper::seekWidgetByPath(root, path), id);
}

void SetLangTrans(bool on) {
    if (auto* skein = dynamic_cast<CFileManagerSkein*>(CCFileUtilsPack::subFileSys())) skein->SetLangTransEnable(on);
}

void PlayClick(const char* name) {
    if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->PlayEnve(name, 10, 1024);
}

void BindButton(engine::ui::Widget* button, int tag, const engine::ui::Widget::ccWidgetTouchCallback& listener) {
    if (!button) return;
    button->setTag(tag);
    button->setTouchEnabled(true);
    button->addTouchEventListener(listener);
}

// The difference is negative for a list taller than its view, and so is the inner position. With a
// view of 400 and content of 1000 it is -600: position -600 gives 0, -150 gives 75 and 0 gives
// 100.
int ScrolledPercent(const engine::ui::ScrollView* view) {
    const float d = view->getContentSize().height - view->getInnerContainerSize().height;
    return d == 0.f ? 100 : 100 - int(view->getInnerContainerPosition().y / d * 100.f);
}

bool ShowConfirm(int word, int tag, std::function<void(unsigned short)> answer, const void* owner) {
    UIMsgBox* box = UiCommonMsgBox::get();
    return box && box->Open(UIMsgBox::STYLE_OK | UIMsgBox::STYLE_CANCEL | UIMsgBox::STYLE_DARK, nullptr,
                            Word(word).c_str(), std::move(answer), tag, owner);
}

void DisownBox(const void* owner) {
    if (UIMsgBox* box = UiCommonMsgBox::get()) box->Disown(owner);
}

}  // namespace scene_util
