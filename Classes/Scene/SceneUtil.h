#pragma once
// Small helpers the front-end screens share.
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/ui/Widget.h"

namespace engine::ui {
class ScrollView;
}

namespace scene_util {

// The word in the current language; the empty text while there is no language table.
const std::string& Word(int id);
// Writes the word on a button or a text (nothing for another widget or none).
void SetWord(engine::ui::Widget* widget, int id);
// The same for the widgets of a panel, each by its path below the panel.
void SetWords(engine::ui::Widget* root, std::initializer_list<std::pair<const char*, int>> words);
// Switches the file layer's language redirection (nothing without the pack layer).
void SetLangTrans(bool on);
// Plays a button sound on the click channel (channel 10, flags 1024) when the sound engine runs.
void PlayClick(const char* name);
// Gives a button of a panel its tag and the panel's touch listener (nothing without the button).
void BindButton(engine::ui::Widget* button, int tag, const engine::ui::Widget::ccWidgetTouchCallback& listener);
// Where a vertical list stands, for the slider beside it: 0 at the top, 100 at the bottom (also
// when the list is exactly as high as its view).
int ScrolledPercent(const engine::ui::ScrollView* view);
// Asks a yes/no question of the shared message box (OK and Cancel on the dark cover, no caption,
// the word as text) and marks the box with the asker's tag and owner. False, with nothing shown
// and the box untouched, while a box or the loading panel is already up or there is no box.
bool ShowConfirm(int word, int tag, std::function<void(unsigned short)> answer, const void* owner = nullptr);
// The owner goes: the shared box it left up closes without calling back into it.
void DisownBox(const void* owner);

}  // namespace scene_util
