#pragma once
// The debug view of editor mode 64: the armature objects of a running stage (villagers, mutual
// objects, angels; custom tag 0 on the map's object layer) outlined, picked by a right-button
// rectangle, moved with the mouse or by fixed key steps, their ids shown from F5 or I down until
// either is released, coordinates copied and objects found by id. The play scene switches the
// editor off again right after making this view, so the stage plays on under it.
//
// It takes the node editing of the object view as it stands, without the outline switch, the step
// factor, building tools, groups, styles, screenshots, picture cutting and commands: clone, delete
// and "save" change nothing and say nothing in mode 64, and Ctrl keeps the first collected node.
//
// Main thread only.
#include "Editor/MapObjEditorView.h"

class MapDbgEditorView : public MapNodeEditing {
public:
    static constexpr int kTagId = 10110;
    static constexpr int kTagSave = 10112;
    // The fixed key steps: on the ground, in height.
    static constexpr float kStepGround = 0.1f;
    static constexpr float kStepHeight = 1.f;

    static MapDbgEditorView* create();
    ~MapDbgEditorView() override;
    bool init() override { return MapBaseEditorView::init(); }
    int getKind() const override { return kKind_Debug; }

    int getActiveCustomTag() const override { return 0; }
    void onMouseScroll(engine::EventMouse*) override {}
    void onKeyPressed(engine::KeyCode key, engine::Event* event) override;
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;
    void onClickUiW(engine::ui::Widget* widget, TouchType type) override;
    // The editor record of every armature; a building record locked with 3 hides its node.
    void onInitMapObj() override;
    void onCreateMapObj(engine::Node* node) override;
    void onRemoveMapObj(engine::Node*) override {}
    void init_ui() override;

    // Debug views in existence (tests check that the shipped game makes none).
    static int liveCount();

protected:
    MapDbgEditorView();
};
