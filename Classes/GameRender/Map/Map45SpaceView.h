#pragma once
// The isometric map view: the node the whole play map hangs from, with its draw layers, the
// geometry of the map (Map45Space: every coordinate conversion) and the conversions from world
// space, the depth sort of the map objects and node picking.
//
// Layers: layer k (1..12) is a child node tagged 10000 + k, in the order of k; layer 0 is the view
// itself. The first child of layer 12 is the debug draw layer (Map45LayerDrawView). A node tagged with setLayerIndex goes into its layer when it is added to the view.
// Each frame (update priority 1, after the stage's own step) the children of layer 4 that are map
// objects get the local z-order int(-10 * (PosL(x, y).y - (z + depth offset) * s)), so objects
// lower on the screen, or raised higher on one ground point, draw in front.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "GameRender/Map/Map45Space.h"
#include "GameRender/Map/Map45SpaceObject.h"
#include "GameRender/Map/NodePP.h"

class Map45SpaceView : public NodePP, public Map45Space {
public:
    enum eLocalLayerIndex {
        kLayer_View = 0,
        kLayer_1 = 1,
        kLayer_2 = 2,
        kLayer_3 = 3,
        kLayer_MapObj = 4,
        kLayer_5 = 5,
        kLayer_LightGrid = 6,
        kLayer_Angel = 7,
        kLayer_MapStyle = 8,
        kLayer_SelectCircle = 9,
        kLayer_10 = 10,
        kLayer_EditorView = 11,
        kLayer_DebugDraw = 12,
        kLayer_Count = 13,
    };
    static constexpr int kLayerTagBase = 10000;
    static constexpr int kCustomTagAny = 1000;
    static constexpr int kMaxGridSide = 4096;
    static constexpr float kMaxCellSize = 4096.f;
    static constexpr size_t kScratchSize = 256;

    struct Config {
        int gridW = 0;
        int gridH = 0;
        float cellW = 0.f;
        float cellH = 0.f;
    };

    static Map45SpaceView* create();
    bool init() override;
    ~Map45SpaceView() override;

    // Sizes the map: content size ((W + H) * w / 2, (W + H) * h / 2), origin (0, content height / 2),
    // the layers. A grid side that is zero, negative or above 4096, or a cell size that is not a
    // positive number up to 4096, is refused with a content error and leaves the view as it was.
    bool init_with_config(const Config& config);
    bool isConfigured() const { return _configured; }

    void setPlayCanvasSize(const engine::Size& size) {
        _playCanvasSize = size;
        _playCanvasSet = true;
    }
    // The play canvas (camera bounds) in pixels; the content size until one is set.
    engine::Size getPlayCanvasSize() const { return _playCanvasSet ? _playCanvasSize : getContentSize(); }
    void setIsShowGrid(bool show) { _isShowGrid = show; }
    bool getIsShowGrid() const { return _isShowGrid; }
    // PosL of LocRf (0.5, 0.5), the centre of the grid's middle cell.
    PosL getCenterPosL() const { return convert_LocRf_to_PosL(LocRf(0.5f, 0.5f)); }
    // The camera's fix rectangle: width c and height d around the centre (a, b).
    static engine::Rect calcFixRectWithCenter(float a, float b, float c, float d);

    // ---- from world space ----
    PosL convert_posW_to_PosL(const PosW& p) const { return convertToNodeSpace(p); }
    LocRf convert_posW_to_LocRf(const PosW& p) const { return convert_PosL_to_LocRf(convertToNodeSpace(p)); }
    // The LocRf3 of height z whose picture is drawn at the world point.
    LocRf3 convert_posW_to_LocRf3(const PosW& p, float z) const;
    // A vertical world distance as a height.
    float convert_PosWy_to_LocRf3z(float dy) const;

    // ---- layers ----
    // Tags a node with its draw layer (0..12); adding it to a view then puts it into that layer.
    static void setLayerIndex(engine::Node* node, int layer);
    // The draw layer a node was tagged with, or the one it sits in; -1 when neither.
    static int getLayerIndex(const engine::Node* node);
    // The layer node (the view itself for 0); null outside 0..12 or before init_with_config.
    engine::Node* getLayer(int layer) const;

    using NodePP::addChild;
    void addChild(engine::Node* child, int localZOrder, const std::string& name) override;

    // ---- depth sort ----
    void update(float dt) override { update_after(dt); }
    void update_after(float dt);
    // The local z-order the depth sort gives a map object at p with the depth offset.
    int calcZOrder(const LocRf3& p, int zOrderOffset) const;

    // ---- picking ----
    // Children of the layer, in order, whose touch rectangle contains the point (view space): visible
    // (or visibleOnly false), custom tag equal (1000 = any), map objects not locked for editing,
    // with a touch zone. After the first skip hits every hit is appended to out; the result is the
    // last one appended, or null.
    engine::Node* findNodeByTouchRect(const PosL& point, bool visibleOnly, std::vector<engine::Node*>& out, int skip,
                                      int customTag, int layer) const;
    // The first child of the layer for which the predicate holds, or null.
    engine::Node* findNodeByCustom(const std::function<bool(engine::Node*)>& predicate, int layer) const;
    // Appends the children of the layer that carry the custom tag (1000 = any).
    void getChildrenNodes(std::vector<engine::Node*>& out, int customTag, int layer) const;
    // The child whose content rectangle contains the world point, after skip hits.
    engine::Node* findNode(const PosW& point, bool visibleOnly, int skip, int customTag, int layer) const;
    // The child whose position lies less than 4 pixels from the world point, after skip hits.
    engine::Node* findNodeAp(const PosW& point, int skip, int customTag, int layer) const;
    // Appends the children whose position lies in the rectangle (view space); the list's size.
    size_t findNode_byRect(const engine::Rect& rect, bool visibleOnly, std::vector<engine::Node*>& out, int customTag,
                           int layer) const;

    // ---- the rest ----
    // Set-up once the objects exist; the play map has no angel view layer to hand it to.
    void init_obj() {}
    void setMapBaseEditorView(engine::Node* view) { _editorView = view; }
    engine::Node* getMapBaseEditorView() const { return _editorView; }
    // Developer cell selection: remembers the cell and formats its description.
    void select_locRf(const LocRf& p);
    void select_locRf_by_posw(const PosW& p) { select_locRf(convert_posW_to_LocRf(p)); }
    const char* getDebugInfo() const { return _debugInfo.c_str(); }

    // The 256-byte scratch text buffer; formatting into it is cut at its size.
    const char* formatScratch(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* getScratch() const { return _scratch.data(); }

protected:
    Map45SpaceView();

private:
    static Map45SpaceObject* asMapObj(engine::Node* node);
    engine::Node* layerNode(int layer) const;

    bool _configured = false;
    std::array<engine::Node*, kLayer_Count> _layers{};
    engine::Size _playCanvasSize;
    bool _playCanvasSet = false;
    bool _isShowGrid = false;
    engine::Node* _editorView = nullptr;
    LocRf _selectLocRf;
    std::string _debugInfo;
    std::array<char, kScratchSize> _scratch{};
};
