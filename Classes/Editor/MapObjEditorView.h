#pragma once
// The object editor view of the editor modes 2 (buildings) and 3 (mutual objects): outlines,
// anchor dots and touch zones of the objects of its custom tag on the map's object layer (4),
// selection by a right-button rectangle, moves on the ground, in height and of the anchor point
// with the mouse or the keys, building clone, create and delete, ids on screen, the building
// groups, saving, the whole-map screenshot, cutting a building picture into tiles and three move
// commands for the test object.
//
// The node-editing operations (picking, outlines, moves with the editor record kept in the node's
// user object) live in MapNodeEditing so other views take them with their own differences.
//
// Main thread only.
#include <string>
#include <unordered_map>
#include <vector>

#include "Editor/MapBaseEditorView.h"
#include "GameRender/Map/Map45Types.h"
#include "engine/Types.h"

class AccessMutualObj;
class BuildingData;
class BuildingObjMgr;
class MutualObjMgr;
class UiTextArea;
class UiTextCheckBox;
class VillagerBase;
struct ExData;
namespace engine {
class DrawNode;
}

// What an editor view does to the map nodes of its custom tag; the view's mode decides what a
// move writes back into the building records. It also holds what the object view and the debug
// view share as they stand: the draw node and the per-frame outlines, the right-button mouse
// (rectangles with Shift / Alt / Ctrl, anchor pick, ground and height drags) and the key
// releases; each view adds its own panel, keys and buttons.
class MapNodeEditing : public MapBaseEditorView {
public:
    // Operation modes: what the right mouse button does.
    enum eOpMode { kOp_Rect = 1, kOp_ApMove = 4, kOp_MoveXY = 6, kOp_MoveZ = 7 };
    static constexpr int kLayerObj = 4;
    static constexpr int kTagAny = 1000;
    static constexpr int kTagTouchZoneBox = 10125;

    virtual int getActiveCustomTag() const;

    // The draw node (line width 1) and the per-frame update.
    bool init_config() override;
    // Outlines, anchor marks, touch zones and the tip of the one selected node, then the follow
    // markers; nothing while the outlines are switched off.
    void update(float dt) override;
    void onMouseDown(engine::EventMouse* event) override;
    void onMouseUp(engine::EventMouse* event) override;
    void onMouseMove(engine::EventMouse* event) override;
    // Shift, Ctrl and Alt; the mode keys back to the default mode; I takes the ids off the screen;
    // the tip hides when the mode has just come back.
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;
    void onCheckBoxEventCallback(UiTextCheckBox* box, int event);

    engine::Vec2 drawContentSize(engine::Node* node, bool selected, int lock);
    void drawAnchorPoint(engine::Node* node, bool selected, int lock);
    void drawTouchZone(const engine::Rect& rect);

    static ExData* createExData(engine::Node* node);
    static ExData* getExData(engine::Node* node);
    static void deleteExData(engine::Node* node);
    static BuildingData* getBuildingData(engine::Node* node);
    static VillagerBase* getVillagerBase(engine::Node* node);
    static BuildingObjMgr* getBuildingObjMgr();
    static MutualObjMgr* getMutualObjMgr();

    engine::Node* findNode_Tag(int tag) const;
    engine::Node* findNode(const PosW& point, int skip) const;
    MapObjBase* findMapObj(const PosW& point, int skip) const;
    engine::Node* findNodeAp(const PosW& point, int skip) const;
    // The children of layer 4 with the active tag.
    Nodes activeNodes() const;

    void setSelectNodeLocRf_xy_by_PosW(const PosW& point);
    void setSelectNodeLocRf_z_by_PosW(const engine::Vec2& delta, const LocRf3& start);
    void setSelectNode_ApMove_by_PosW(const PosW& point, const LocRf3& start);
    void setSelectNode_ApMove_by_PosW_fixArma(const PosW& point, const LocRf3& start) {
        setSelectNode_ApMove_by_PosW(point, start);
    }
    void setSelectNode_ApMove_content_is_not_move(const PosW& point);
    static void microMoveNode(MapObjBase* object, const LocRf3& delta);
    void saveSelectNodesProperties();
    void setSelectNodes_LocRf3(const LocRf3& delta);
    void setSelectNodes_Ap(const engine::Vec2& delta);

    engine::Node* find_node_by_id_max(const Nodes& nodes) const;
    size_t cloneSelectNodes();
    size_t deleteSelectNodes();
    void showMapObjIds(bool show);

    void getSelectNoes_Ids(std::vector<int>& ids) const;
    void get_dict_id_to_nodes(std::unordered_map<int, engine::Node*>& table) const;
    void convert_ids_to_nodes(const std::vector<int>& ids, Nodes& nodes) const;
    void find_revert_Id();
    void camera_to_node(engine::Node* node);

    // The step of the key moves, read from a dialog answer: 0.1 to 10, where an unreadable answer
    // (text, or not a number) gives 0.1.
    static float readMoveStep(const std::string& answer);

    // Tests and tools read these.
    int getOpMode() const { return opMode; }
    float getMoveStep() const { return moveStep; }
    bool getIsShowOutline() const { return isShowOutline; }
    engine::DrawNode* getDrawNode() const { return drawNode; }
    UiTipLabel* getTipLabel() const { return tipLabel; }

protected:
    MapNodeEditing() = default;
    int mode() const;
    // False outside mode 2; in mode 3 the "unimplement!" box says so, other modes are silent.
    bool needBuildingMode() const;
    // Panel parts: the base panel, the tip label on the view (hidden), "copy_all" hidden, then the
    // label buttons at x 1140 (z 10000).
    struct PanelButton {
        int tag;
        const char* text;
        float y;
    };
    void initNodePanel(const PanelButton* buttons, size_t count);
    // The check box 10125 "hide/show touchRect" at (980, 670), unchecked.
    void addTouchZoneCheckBox();
    // "copy": the selected map object's place as "[%.2f,%.2f,%.2f]" or the selected node's anchor
    // as "[%.2f,%.2f]" to the clipboard; nothing without a selection.
    void copyToClipboard(bool place);
    // "copy" by the operation mode: the place in modes 6 and 7, the anchor in mode 4.
    void copyInOpMode();
    // "find": the camera at once over the layer-4 child whose engine tag is the clipboard's number.
    void findByClipboardTag();
    // The node's anchor under the world point, its place lowered by the start height so that the
    // picture stays; false (nothing changed) for a node that is no map object or has no size.
    bool moveAnchorTo(engine::Node* node, const PosW& point, const LocRf3& start);
    // Saves the selection and moves it by the delta, in the operation mode.
    void keyMove(int op, const LocRf3& delta);
    int idOf(engine::Node* node) const;
    // Writes the node's place (and anchor) into its building record in mode 2.
    void writeBack(engine::Node* node);
    virtual engine::Node* createNewNode(const std::string& name, const LocRf3& locRf3, const engine::Vec2& anchor,
                                        int32_t funcBits);

    engine::Color4F colors[12] = {
        {1, 0, 0, 0.1f},          {1, 0, 0, 0.3f}, {1, 1, 0, 0.1f}, {1, 1, 0, 0.3f}, {0.8f, 0.8f, 0.8f, 0.1f},
        {0.8f, 0.8f, 0.8f, 0.3f}, {0, 1, 1, 0.1f}, {0, 1, 1, 1},    {1, 0, 0, 1},    {0.5f, 0.5f, 1, 1},
        {0.5f, 1, 0, 1},          {1, 1, 1, 0.5f}};
    engine::Vec2 downPosW;
    LocRf3 downLocRf3;
    int32_t moveCount = 0;
    engine::Vec2 outlinePoints[4];
    engine::DrawNode* drawNode = nullptr;
    UiTipLabel* tipLabel = nullptr;
    int32_t defaultOpMode = kOp_Rect;
    int32_t opMode = kOp_Rect;
    int32_t downOpMode = kOp_Rect;
    bool isShowTouchZone = false;
    UiTextCheckBox* touchZoneCheckBox = nullptr;
    float moveStep = 1.f;
    bool isShowOutline = true;
};

class MapObjEditorView : public MapNodeEditing {
public:
    static MapObjEditorView* create();
    ~MapObjEditorView() override;
    bool init() override { return MapBaseEditorView::init(); }
    int getKind() const override { return kKind_Obj; }

    void onMouseScroll(engine::EventMouse*) override {}
    void onKeyPressed(engine::KeyCode key, engine::Event* event) override;
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;
    void onClickUiW(engine::ui::Widget* widget, TouchType type) override;
    void onInitMapObj() override;
    void onCreateMapObj(engine::Node* node) override;
    void onRemoveMapObj(engine::Node*) override {}
    void onCmdRun(const std::string& name, const std::vector<std::string>& arguments) override;
    void init_ui() override;

    void setMapStyleView(MapStyleView* view) override;
    void setStyle(int style);

    engine::Node* createNewNode();
    using MapNodeEditing::createNewNode;
    engine::Node* createNewNode(const std::string& name, const LocRf3& locRf3, const engine::Vec2& anchor,
                                int32_t funcBits) override;

    // ---- tools ----
    void setSelectNodes_groupId(int groupId);
    void find_group();
    void showBuildingGroupByManualOpt();
    void find_nodes_by_dirty(Nodes& nodes) const;
    void clean_nodes_dirty_tag(const Nodes& nodes);
    void save();
    void start_save_image_mapView();
    void save_image_mapView();
    void start_cut_image();
    void test_armature_convertToWorldSpace_bug(const PosW& point);

    // "screenshot_mapView_" + stage name + ".png" below the writable folder; "" when the stage
    // name is not a plain file name.
    static std::string screenshotPathOf(const std::string& stageName);
    const std::string& getLastScreenshot() const { return lastScreenshot; }
    AccessMutualObj* getAccessMutualObj() const { return accessMutualObj; }

protected:
    MapObjEditorView();

    AccessMutualObj* accessMutualObj = nullptr;
    UiTextArea* textArea = nullptr;
    std::string lastScreenshot;
};
