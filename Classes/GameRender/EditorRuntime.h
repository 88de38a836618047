#pragma once
// The part of the editor's state the running game reads: the editor's configuration record, its
// modes and their names, the id blocks that keep the ids the editors make on one map apart from
// those of other maps, the backup copy the grid writers make before they overwrite a file, and the one writer of
// the editor's files (a temporary file renamed over the old one).
//
// The play scene reads the configuration's flags, the building and site-link tables use the id
// blocks while the editor is on, and the grid writers back up the grid file. The editor stays
// off: the reader of the switch file "editor/editor.txt" always reports that there is no file.
// The editor's own helpers build on it (Editor/UtilEditor.h).
//
// Main thread only.
#include <map>
#include <string>

class EditorRuntime {
public:
    enum eEditorMode : int {
        kModeGame = 1,
        kModeBuilding = 2,
        kModeMutual = 3,
        kModePoint = 4,
        kModeLink = 5,
        kModeDebug = 64,
        kModeNone = 1000,
    };

    struct EditorConfig {
        bool enabled = false;
        int mode = kModeNone;
        int mapId = 1;
        std::string str;  // developer text (a list of 3-D points for the object-move test)
        int debug = 0;    // 2 with mode 1 selects the debug view
        int pixel = 0;    // 1 keeps the game's own zoom and texture filtering
    };

    static constexpr const char* kSwitchFile = "editor/editor.txt";
    static constexpr int kIdBlock = 100000;

    static EditorConfig editorConfig;

    // ---- modes ---------------------------------------------------------------------------------
    // True for 1, 2, 3, 4, 5 and 64.
    static bool checkIsSupportEditorMode(int mode);
    static void setEditorMode(eEditorMode mode) { editorConfig.mode = mode; }
    static eEditorMode getEditorMode() { return eEditorMode(editorConfig.mode); }
    // "game", "building", "mutual", "point", "link", "debug"; "unknow" for any other mode.
    static std::string getModeName();
    static std::string modeName(int mode);
    static void setMapId(int mapId) { editorConfig.mapId = mapId; }

    // Fills the configuration for a stage of map `mapId` from the switch file (the play scene's
    // set-up); returns whether the editor is on. With no file nothing changes.
    static bool readEditorSwitch(int mapId);
    // The same from the switch file's keys; `keys` null: there is no file.
    static bool applyEditorSwitch(const std::map<std::string, std::string>* keys, int mapId);

    // ---- id blocks -----------------------------------------------------------------------------
    // Map m owns the ids base x m + 1 to base x (m + 1) - 1.
    // The first id of the block of the configured map (or of `mapId`).
    static int calcIncId_init(int base);
    static int calcIncId_init(int base, int mapId);
    // The next free id after seeing `id`: id + 1 when id lies in the block at or above `next`
    // (and id + 1 is still in it), else next.
    static int calcIncId(int next, int id, int base);
    static int calcIncId(int next, int id, int base, int mapId);

    // ---- backups -----------------------------------------------------------------------------
    // Copies the file to path + "." + local time ("%d-%02d-%02d_%02d%02d%02d") + its extension.
    static bool createBackupFile(const std::string& path);
    // The backup name for a time stamp.
    static std::string backupPathOf(const std::string& path, const std::string& stamp);
    // Byte copy, ended with one '\n'. False after an "open filed: " line on stderr when the
    // source cannot be opened, and when the copy cannot be written (as write_file_text).
    static bool copy_file_to(const std::string& source, const std::string& destination);
    // Writes a whole file (the bytes as they are) without a message box. Every write goes to
    // path + ".tmp" first, which then replaces the file: the old file stays whole when anything
    // fails. False, with the reason in the log, when the open, a write, the flush, the close or
    // the rename fails.
    static bool write_file_text(const std::string& path, const std::string& text);
};
