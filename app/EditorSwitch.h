#pragma once
// The editor's switch file for one host run, as a developer's machine has it: the game asks for
// "editor/editor.txt" through UtilUI::readDebugFileMap, whose platform reader reports no file.
// installEditorSwitch puts a reader in its place that answers that one path with the keys of a
// file of ours and reports no file for every other path, and hands the host's keys to the editor
// view the play scene hosts, as a developer's keyboard reaches it; without it nothing changes.
#include <map>
#include <string>

namespace host {

// The keys of a switch file: one "key=value" a line (spaces around both trimmed, blank lines and
// lines starting with '#' skipped), keys "enable", "mode", "debug", "pixel" and "str". False, with
// the reason in *error, for a file that cannot be read, a line without '=', an unknown or repeated
// key.
bool readEditorSwitch(const std::string& path, std::map<std::string, std::string>* keys, std::string* error);

// Answers "editor/editor.txt" with these keys, and passes key events on to the editor view, for
// the rest of the process.
void installEditorSwitch(const std::map<std::string, std::string>& keys);

}  // namespace host
