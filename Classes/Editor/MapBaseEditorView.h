#pragma once
// The base of every in-game editor view: an engine node the play scene puts on the editor layer
// (11) of the map view. It links the view to the play scene, the map view and the camera, builds
// a panel of buttons and two title strips on the scene's UI layout, keeps a selection of map
// nodes (marked by opacity), follow markers that carry panel widgets along with map nodes, a test
// selection for the scene's developer tests, the two find dialogs and a command line that hands
// commands written name(argument, label:argument, ...) to the derived view.
//
// Set-up by the host, in this order after create(): init_config(), setLayoutUi (builds the panel
// through init_ui), setMapView (binds the pixel toucher, then onInitMapObj), setMapCamera,
// setScene. The host hands every mouse event to the view before its own handling; key events
// arrive only where the program running the game asks for them (PlayEditorView::setHostKeys).
//
// The view keeps a reference to every node it has selected, marked for tests or follows (and to
// each follow marker) until it lets go of it, so a map object removed from the map meanwhile does
// not leave the view holding a freed node. Panel widgets belong to the UI layout.
//
// Main thread only.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Editor/RectToucher.h"
#include "Stage/PlayEditorView.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/ui/Widget.h"

class Map45SpaceView;
class MapCamera;
class MapObjArmature;
class MapObjBase;
class MapStyleView;
class ScenePlayStage;
class UiTipLabel;

class MapBaseEditorView : public PlayEditorView {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using Nodes = std::vector<engine::Node*>;

    // Panel tags.
    static constexpr int kTagCopy = 10101;
    static constexpr int kTagCopyAll = 10102;
    static constexpr int kTagPaste = 10104;
    static constexpr int kTagFind = 10105;
    static constexpr int kTagFindLocRf3 = 10106;
    static constexpr int kTagFindLoc = 10107;
    static constexpr int kTagRunCmd = 10109;
    static constexpr int kTagTitle = 10120;
    static constexpr int kTagTitleSub = 10121;
    static constexpr int kFirstUiTag = 1000000;
    static constexpr int kTagFollow = 54545454;
    static constexpr int kZButton = 10000;
    static constexpr int kZTitle = 10010;
    static constexpr int kZFollow = 1000;
    static constexpr const char* kVersion = "v0.4.9.6";
    static constexpr size_t kTextBufSize = 255;
    static constexpr size_t kTextBigBufSize = 10485760;

    ~MapBaseEditorView() override;
    bool init() override { return Node::init(); }
    void update(float dt) override { Node::update(dt); }

    // What the view is for (PlayEditorView::eKind).
    int getKind() const override { return kKind_Debug; }
    // False when the view cannot be set up after its creation (the host then goes on without it).
    bool initView() override { return true; }
    void setMapStyleView(MapStyleView* layer) override { mapStyleView = layer; }
    MapStyleView* getMapStyleView() const { return mapStyleView; }

    // ---- hooks of the derived views --------------------------------------------------------
    bool init_config() override { return true; }
    void onMouseDown(engine::EventMouse* event) override {}
    void onMouseUp(engine::EventMouse* event) override {}
    void onMouseMove(engine::EventMouse* event) override {}
    void onMouseScroll(engine::EventMouse* event) override {}
    void onKeyPressed(engine::KeyCode key, engine::Event* event) override {}
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override {}
    // Scales a pressed button to 1.1 and back to 1.0 at its release or cancel; at the release
    // runs the base buttons "run cmd", "find_Loc" and "find_LocRf3". Derived views call it first.
    virtual void onClickUiW(engine::ui::Widget* widget, TouchType type);
    virtual void onInitMapObj() {}
    virtual void onCreateMapObj(engine::Node* node) {}
    virtual void onRemoveMapObj(engine::Node* node) {}
    virtual void onCmdRun(const std::string& name, const std::vector<std::string>& arguments) {}
    // The seven base buttons and the two title strips.
    virtual void init_ui();

    // ---- set-up ----------------------------------------------------------------------------
    void setLayoutUi(engine::ui::Widget* layout) override;
    void setMapView(Map45SpaceView* view);
    void setHostMapView(Map45SpaceView* view) override { MapBaseEditorView::setMapView(view); }
    void setMapCamera(MapCamera* camera) override { mapCamera = camera; }
    void setScene(ScenePlayStage* s) override { scene = s; }
    engine::ui::Widget* getLayoutUi() const { return layoutUi; }
    Map45SpaceView* getMapView() const { return mapView; }
    MapCamera* getMapCamera() const { return mapCamera; }
    ScenePlayStage* getScene() const { return scene; }

    // ---- panel -----------------------------------------------------------------------------
    // An 80 x 20 frame, anchored at its middle, white at opacity 128, swallowing touches, whose
    // touch events reach onClickUiW.
    engine::ui::Widget* createButton();
    // The frame with a black text of size 12 at its centre.
    engine::ui::Widget* createLabelButton(const std::string& text);
    // Adds the node to the UI layout; a node with tag -1 gets the next free panel tag. The first
    // node of a tag keeps the tag's entry.
    void addChild_ui(engine::Node* node, int zOrder);
    void removeFromParent_ui(engine::Node* node);
    void release_ui();
    engine::Node* getUiNode(int tag) const;
    const std::unordered_map<int, engine::Node*>& getUiNodes() const { return uiNodes; }
    // "v0.4.9.6 <name> stageId:<id> mpaId:<map>" on the title strip.
    void setEditorTitle(const std::string& name);
    void setEditorTitleSub(const std::string& text);

    // ---- selection -------------------------------------------------------------------------
    void select(engine::Node* node);
    void select(const Nodes& nodes);
    void select_add(const Nodes& nodes);
    void select_reduce(const Nodes& nodes);
    void select_cancel_all();
    engine::Node* getSelectOne() const;
    // The two nodes added last, in their order; false (outputs untouched) with fewer than two.
    bool getSelectTwoOrder(engine::Node*& first, engine::Node*& second) const;
    bool isSelect(engine::Node* node) const { return selectNodes.count(node) != 0; }
    void bindSelectNode(engine::Node* node, bool selected);
    MapObjBase* getSelectMapObj() const;
    const std::unordered_set<engine::Node*>& getSelectNodes() const { return selectNodes; }
    const Nodes& getSelectOrder() const { return selectOrder; }
    // Every selected node, in the order it was added; a reduce takes out only the nodes it lets go
    // (unlike selectOrder, which it empties). What acts on "every selected node" walks this.
    const Nodes& getSelection() const { return selectList; }

    // ---- follow markers --------------------------------------------------------------------
    void createFollow(const Nodes& nodes);
    void update_follow(float dt);
    void attachFollowChild(const Nodes& nodes, const Nodes& children, int tag);
    void dettachFollowChild(const Nodes& nodes, int tag);
    void showFollowChild(const Nodes& nodes, bool visible, int tag);
    void removeFollowAll();
    // The marker of a map node, or null.
    engine::Node* getFollow(engine::Node* node) const;

    // ---- the rest --------------------------------------------------------------------------
    const engine::Vec2& getMousePosW() const { return mousePosW; }
    void setMousePosW(const engine::Vec2& p) { mousePosW = p; }
    void select_test(engine::Node* node) override;
    // The test armature, or null.
    MapObjArmature* getSelectOne_test() const override;
    void focus_to_loc(const Loc& cell);
    void focus_to_locRf3(const LocRf3& position);
    // Asks for a cell, proposing the grid's centre, and centres the scene on it.
    void find_loc();
    // The find dialog's answer "[x,y]" as a cell: each number read as far as it goes and held to
    // the cell's range; a number that cannot be read counts as 0.
    static Loc readFindLoc(const std::string& answer);
    // Asks for a 3-D map position, proposing [0.50,0.50,0.00], and centres the scene on it.
    void find_locRf3();
    // Asks for a command line; false when it was cancelled.
    bool run_cmd(std::string& name, std::vector<std::string>& arguments);
    void init_event() {}
    const std::string& getCmdText() const { return cmdText; }
    PosRectToucher& getPosRectToucher() { return posRectToucher; }

    // A file name below the writable path, or "" for a name that is empty, absolute or climbs
    // out with "..": the one way an editor view names a file it writes.
    static std::string writablePathOf(const std::string& name);

protected:
    MapBaseEditorView();

    // The views act on the right button (button 1); the play scene keeps the others.
    static bool isRightButton(const engine::EventMouse* event) {
        return event && event->getMouseButton() == engine::EventMouse::MouseButton::BUTTON_RIGHT;
    }

    void deselectAll();
    void hold(engine::Node* node);
    void letGo(engine::Node* node);

    int32_t selectOpacity = 224;
    int32_t normalOpacity = 255;
    char textBuf[kTextBufSize] = {};
    char textBigBuf[kTextBigBufSize];
    engine::ui::Widget* layoutUi = nullptr;
    UiTipLabel* titleLabel = nullptr;
    UiTipLabel* titleSubLabel = nullptr;
    MapCamera* mapCamera = nullptr;
    Map45SpaceView* mapView = nullptr;
    ScenePlayStage* scene = nullptr;
    MapStyleView* mapStyleView = nullptr;
    std::unordered_map<int, engine::Node*> uiNodes;
    std::unordered_set<engine::Node*> selectNodes;
    Nodes selectOrder;
    Nodes selectList;
    std::unordered_set<engine::Node*> selectTestNodes;
    std::unordered_map<engine::Node*, engine::Node*> followNodes;
    int32_t nextUiTag = kFirstUiTag;
    PosRectToucher posRectToucher;
    bool isCtrlDown = false;
    bool isShiftDown = false;
    bool isAltDown = false;
    engine::Vec2 mousePosW;
    std::string cmdText;
};
