#pragma once
// The editor view as the play scene hosts it: a node on the editor layer of the map view that the
// scene sets up once and hands every mouse event to. Key events reach it only where the host
// running the game asks for them (setHostKeys): a developer's machine that switched the editor on
// gives it its keyboard; the game itself hands it none. The editor's views implement it
// (MapBaseEditorView); the scene gets one from the factory the editor installs at start-up.
//
// Main thread only.
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/ui/Widget.h"

class Map45SpaceView;
class MapCamera;
class MapObjArmature;
class MapStyleView;
class ScenePlayStage;

class PlayEditorView : public engine::Node {
public:
    // What the view is for; the host hands the object views its map style layer.
    enum eKind { kKind_Obj = 1, kKind_Point = 2, kKind_Link = 3, kKind_Debug = 4 };
    virtual int getKind() const = 0;
    // False when the view cannot be set up after its creation (the host then goes on without it).
    virtual bool initView() = 0;

    // Set-up by the host, in this order after create(): init_config(), setLayoutUi,
    // setHostMapView, setMapCamera, setScene, and for an object view setMapStyleView.
    virtual bool init_config() = 0;
    virtual void setLayoutUi(engine::ui::Widget* layout) = 0;
    // The map view the view is hosted on (the editor base's own binding of it).
    virtual void setHostMapView(Map45SpaceView* view) = 0;
    virtual void setMapCamera(MapCamera* camera) = 0;
    virtual void setScene(ScenePlayStage* s) = 0;
    virtual void setMapStyleView(MapStyleView* layer) = 0;

    // The host's mouse events, before its own handling.
    virtual void onMouseDown(engine::EventMouse* event) = 0;
    virtual void onMouseUp(engine::EventMouse* event) = 0;
    virtual void onMouseMove(engine::EventMouse* event) = 0;
    virtual void onMouseScroll(engine::EventMouse* event) = 0;

    // The host's key events, before the scene's own handling, when the host asked for them.
    virtual void onKeyPressed(engine::KeyCode key, engine::Event* event) = 0;
    virtual void onKeyReleased(engine::KeyCode key, engine::Event* event) = 0;
    // Off at start: the scene keeps its keys to itself. A host that provides the editor's switch
    // file for a run turns it on for that run.
    static void setHostKeys(bool on) { hostKeys() = on; }
    static bool getHostKeys() { return hostKeys(); }

    // The developer tests' selection: marks the test armature; the one marked, or null.
    virtual void select_test(engine::Node* node) = 0;
    virtual MapObjArmature* getSelectOne_test() const = 0;

private:
    static bool& hostKeys() {
        static bool on = false;
        return on;
    }
};
