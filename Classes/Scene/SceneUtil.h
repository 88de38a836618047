#pragma once
// Small helpers the front-end screens share.
#include <string>

namespace scene_util {

// The word in the current language; the empty text while there is no language table.
const std::string& Word(int id);
// Switches the file layer's language redirection (nothing without the pack layer).
void SetLangTrans(bool on);
// Plays a button sound on the click channel (channel 10, flags 1024) when the sound engine runs.
void PlayClick(const char* name);

}  // namespace scene_util
