#pragma once
// How the editor plugs into the game. LinkEditor(), called once at start-up beside the frame's
// own link list, installs the editor's view factory into the play scene: the scene asks it for
// the view of the editor mode when the editor is on (never in play, where the switch file is
// never present), and the command console into the fade cover (beside the debug text layer).
// Each editor view registers its creator for its modes here.
//
// Main thread only.
#include <cstddef>
#include <functional>

class MapBaseEditorView;

class EditorViews {
public:
    // Returns an autoreleased view, or null.
    using Creator = std::function<MapBaseEditorView*()>;
    // Sets (an empty creator: removes) the creator of a mode; returns the previous one.
    static Creator setCreator(int mode, Creator creator);
    // The view of the mode from its creator; null for a mode without one.
    static MapBaseEditorView* create(int mode);
};

// Installs the factory; returns how many modes have a view.
size_t LinkEditor();
