#pragma once
// The base of the in-game editor views that lie over the play map (grids, site links, points,
// objects and buildings, debugging). The play scene makes a view only with the editor on, through
// the factory the editor installs (ScenePlayStage::setEditorViewFactory); it wires the view to the
// map and hands it every mouse event first.
//
// Main thread only.
#include "engine/Node.h"

class Map45SpaceView;
class MapCamera;
class MapObjArmature;
class MapStyleView;
class ScenePlayStage;
namespace engine {
class EventMouse;
}

class MapBaseEditorView : public engine::Node {
public:
    // What the view is for: it decides which of the setters below it uses.
    enum eKind { kKind_Obj = 1, kKind_Point = 2, kKind_Link = 3, kKind_Debug = 4 };

    // False when the view cannot be set up (the scene then goes on without it).
    virtual bool initView() { return true; }
    virtual void init_config() {}
    virtual int getKind() const { return kKind_Debug; }
    void setLayoutUi(engine::Node* root) { m_pLayoutUi = root; }
    void setMapView(Map45SpaceView* view) { m_pMapView = view; }
    void setMapCamera(MapCamera* camera) { m_pCamera = camera; }
    void setScene(ScenePlayStage* scene) { m_pScene = scene; }
    // The object view's map style layer.
    void setMapStyleView(MapStyleView* layer) { m_pMapStyle = layer; }
    // The developer test selection.
    void select_test(MapObjArmature* node) { m_pSelectTest = node; }
    MapObjArmature* getSelectOne_test() const { return m_pSelectTest; }

    virtual void onMouseDown(engine::EventMouse* event) {}
    virtual void onMouseUp(engine::EventMouse* event) {}
    virtual void onMouseMove(engine::EventMouse* event) {}
    virtual void onMouseScroll(engine::EventMouse* event) {}

    engine::Node* getLayoutUi() const { return m_pLayoutUi; }
    Map45SpaceView* getMapView() const { return m_pMapView; }
    MapCamera* getMapCamera() const { return m_pCamera; }
    ScenePlayStage* getScene() const { return m_pScene; }
    MapStyleView* getMapStyleView() const { return m_pMapStyle; }

protected:
    MapBaseEditorView() = default;

private:
    engine::Node* m_pLayoutUi = nullptr;
    Map45SpaceView* m_pMapView = nullptr;
    MapCamera* m_pCamera = nullptr;
    ScenePlayStage* m_pScene = nullptr;
    MapStyleView* m_pMapStyle = nullptr;
    MapObjArmature* m_pSelectTest = nullptr;
};
