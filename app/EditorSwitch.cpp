/*
 * Reads a key=value switch file into a map and hands such a map to the game's debug file reader.
 * Reading stops at the first bad line with a message naming the file and, for a bad line, its
 * number. Installing does no checks of its own, so the map should come from a read that returned
 * true.
 */
#include "EditorSwitch.h"

#include <fstream>
#include <set>

#include "Common/UtilUI.h"
#include "Stage/PlayEditorView.h"

namespace host {

namespace {

const char kSwitchPath[] = "editor/editor.txt";

// The file is opened in binary mode, so the '\r' of a Windows line end reaches this function and
// is stripped here.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool readEditorSwitch(const std::string& path, std::map<std::string, std::string>* keys, std::string* error) {
    static const std::set<std::string> known = {"enable", "mode", "debug", "pixel", "str"};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "the editor switch file '" + path + "' cannot be read";
        return false;
    }
    // A file that cannot be opened leaves the map as it was; a later error leaves the pairs read
    // so far.
    keys->clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trimmed(line);
        // Only a '#' that starts the line marks a comment; after a value it belongs to the value.
        if (text.empty() || text[0] == '#') continue;
        // The first '=' splits the line, so "str=a=b" gives the value "a=b".
        const size_t eq = text.find('=');
        const std::string where = "the editor switch file '" + path + "' line " + std::to_string(number);
        if (eq == std::string::npos) {
            *error = where + " is no key=value";
            return false;
        }
        const std::string key = trimmed(text.substr(0, eq));
        if (!known.count(key)) {
            *error = where + ": unknown key '" + key + "'";
            return false;
        }
        // emplace() keeps an existing entry and reports it, which is how a repeated key is found.
        if (!keys->emplace(key, trimmed(text.substr(eq + 1))).second) {
            *error = where + ": key '" + key + "' given twice";
            return false;
        }
    }
    // getline() ends the loop at the end of the file and on a read error alike; bad() tells them
    // apart.
    if (in.bad()) {
        *error = "the editor switch file '" + path + "' cannot be read";
        return false;
    }
    return true;
}

void installEditorSwitch(const std::map<std::string, std::string>& keys) {
    // The reader holds its own copy of the keys, so the caller's map may go away. It answers only
    // for kSwitchPath, whatever path the keys were read from, and returns false for others.
    UtilUI::setDebugFileReader([keys](const std::string& path, std::map<std::string, std::string>& values) {
        if (path != kSwitchPath) return false;
        values = keys;
        return true;
    });
    PlayEditorView::setHostKeys(true);
}

}  // namespace host
