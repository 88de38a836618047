#pragma once
// The site-link layer of the point editor: draws a site graph every frame and edits it with the
// mouse and the keys (rubber-band selection of sites or, with Space held, of the points of one
// site; moves across the map with X and up or down with Z; C creates a site, V a point, L links or
// unlinks, Delete deletes, keypad +/- or F8/F7 raise and lower, A sets the type, B the block, I
// shows labels). An edit group (negative: all) limits what is shown and selectable.
//
// The graph and the map view are not owned; the selections refer to sites of the graph and are
// emptied when those sites are deleted here. Main thread only.
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Editor/RectToucher.h"
#include "GameRender/Map/Path/MapSiteNode.h"
#include "engine/DrawNode.h"
#include "engine/Event.h"
#include "engine/Node.h"

class Map45SpaceView;
class MapSiteLinkMgr;
class UiTipLabel;

class MapSiteLinkView : public engine::Node {
public:
    enum Tool { kTool_Band = 1, kTool_Move = 3, kTool_Height = 4, kTool_MovePoints = 7, kTool_HeightPoints = 8 };
    static constexpr int kZLabel = 10000;
    static constexpr size_t kTextBufSize = 255;

    static MapSiteLinkView* create();
    bool init() override;
    void update(float dt) override;

    void setMapSiteLinkMgr(MapSiteLinkMgr* graph);
    MapSiteLinkMgr* getMapSiteLinkMgr() const { return graph; }
    void setMapView(Map45SpaceView* view);
    int getEditGroupId() const { return editGroupId; }
    void setEditGroupId(int id) { editGroupId = id; }

    void set_select_site_nodes(const std::vector<MapSiteNode*>& sites, bool keep);
    void reduce_select_site_nodes(const std::vector<MapSiteNode*>& sites);
    void clean_select_site_nodes() { selection.clear(); }
    void clean_select_point_indexs() { pointSelection.clear(); }
    void getSelectNoes_Ids(std::vector<int>& ids) const;
    void clean_range() { toucher.clean_range(); }
    MapSiteNode* create_site_node(const PosL& position);
    int create_site_point(const PosL& position);
    MapSiteNode* get_select_site_node() const;
    void save_select_site_node();
    bool checkIsShow_EditGroupId(const MapSiteNode* site) const;
    void removeMapsiteNodesByEditGroupId(std::vector<MapSiteNode*>& sites) const;
    // The id labels of the I key for every site, whatever the edit group.
    void show_label_ids();
    void hide_label_ids();
    void hide_label_data_property() { hide_label_ids(); }
    // True, and the site's position, for a site of the graph.
    bool findSiteNode(int id, LocRf3& locRf3) const;
    static bool find_val_in_array(const std::vector<MapSiteNode*>& sites, const MapSiteNode* site);
    const engine::Vec2& getMousePosW() const { return mousePosW; }
    // One line between map positions: in the link colours, or in the point chain's colour.
    void drawSiteLink(const PosL& from, const PosL& to, bool selected);
    void drawSitePointLink(const PosL& from, const PosL& to);
    // A developer check of how pictures look turned and scaled: two rows of three villager
    // sprites (plain, turned by 30 degrees, scaled by 0.71) added to the view near the middle of
    // a 479-cell map; a missing picture is logged and left out.
    void test_pixel_style_scale_and_rotation();

    void onMouseDown(engine::EventMouse* event);
    void onMouseUp(engine::EventMouse* event);
    void onMouseMove(engine::EventMouse* event);
    void onKeyPressed(engine::KeyCode key, engine::Event* event);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

    // Draws the graph on the draw node (every frame).
    void redraw();

    int getTool() const { return tool; }
    bool getIsPointMode() const { return pointMode; }
    const std::unordered_set<MapSiteNode*>& getSelection() const { return selection; }
    const std::set<int>& getPointSelection() const { return pointSelection; }
    void setPointSelection(const std::set<int>& indices) { pointSelection = indices; }
    MapSiteNode* getPointSite() const { return pointSite; }
    const std::unordered_map<int, UiTipLabel*>& getLabels() const { return labels; }
    engine::DrawNode* getDrawNode() const { return drawNode; }
    PosRectToucher& getToucher() { return toucher; }

private:
    MapSiteLinkView() = default;
    // The selected sites in the set's order.
    std::vector<MapSiteNode*> selected() const;
    PosL mousePosL() const;
    void bandEnded();
    void createAtMouse();
    void deleteSelected();
    void raise(float dz);
    void askType();
    void askBlock();
    void showLabels(bool everyGroup);
    void drawSite(const MapSiteNode* site, bool isSelected);
    PosL groundOf(const LocRf3& v) const;

    int tool = kTool_Band;
    int toolAtPress = kTool_Band;
    bool pointMode = false;
    bool ctrlHeld = false;
    bool adding = false;
    bool removing = false;
    bool pressed = false;
    engine::Vec2 mousePosW;
    MapSiteLinkMgr* graph = nullptr;
    Map45SpaceView* mapView = nullptr;
    std::unordered_set<MapSiteNode*> selection;
    MapSiteNode* pointSite = nullptr;
    std::set<int> pointSelection;
    engine::DrawNode* drawNode = nullptr;
    PosRectToucher toucher;
    LocRf3 pressCell;
    engine::Vec2 pressPosW;
    char textBuf[kTextBufSize] = {};
    std::unordered_map<int, UiTipLabel*> labels;
    int editGroupId = -1;
};
