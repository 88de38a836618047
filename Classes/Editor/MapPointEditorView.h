#pragma once
// The point editor (editor mode 4): two editing layers over the play map, the grid brush
// (MapGridView) and the site-link layer (MapSiteLinkView) over a site graph of its own, one of
// them taking the mouse and the keys. It also carries the developer tests of the grid search:
// the path test configured by "editor/test_config.json" (Ctrl+F), a walk of the selected map
// object along the last path (Ctrl+G), a collision query test (Ctrl+P), and a dump of the
// occupied cells to "grids.bin" below the writable path.
//
// The developer routines without a key run from the panel's command line ("run cmd"), by their
// names with empty brackets: test_bg_grids_match(), test_drawNode_match(),
// test_renderTexture2_match(), test_renderTexture_match(), save_brush_grids() and the site
// layer's test_pixel_style_scale_and_rotation(). The three picture checks lay what they show
// over the map as the grid canvas of a 479-cell map 6096.67 pixels wide would lie.
//
// Modes: 1 site layer, 2 grid layer, 3 both with the site layer active, 4 both with the grid
// layer active. Binding the view to its map (when it enters the scene) empties the stage's grid.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Editor/MapBaseEditorView.h"
#include "GameRender/Map/Map45Types.h"

namespace engine {
class RenderTexture;
}
class MapGridAStar;
class MapGridCollideMgr;
class MapGridView;
class MapSiteLinkMgr;
class MapSiteLinkView;

class MapPointEditorView : public MapBaseEditorView {
public:
    enum eMode { kMode_Site = 1, kMode_Grid = 2, kMode_SiteGrid = 3, kMode_GridSite = 4 };
    enum eLayer { kLayer_Site = 1, kLayer_Grid = 2 };
    static constexpr int kTagId = 10111;
    static constexpr int kTagSave = 10112;
    static constexpr int kTagLoad = 10113;
    static constexpr int kTagEditGroup = 10119;
    static constexpr int kGridsSide = 480;
    static constexpr int kGridsRow = 479;
    static constexpr int kGridsHalf = 239;
    static constexpr const char* kTestConfigFile = "editor/test_config.json";
    static constexpr const char* kGridsFile = "grids.bin";
    static constexpr const char* kMatchImage = "grids4_t.png";
    static constexpr float kMatchMapWidth = 6096.67f;
    static constexpr float kMatchCentreY = 1524.17f;
    static constexpr int kMatchCells = 479;
    static constexpr int kZMatch = 999999;

    struct TestConfig {
        int32_t is_dynamic_loc_end = 0;
        int32_t is_mutiple_loc_end = 0;
        int32_t is_try_close_to_loc_end = 0;
        int32_t is_draw_path = 0;
        Loc loc_start{-1, -1};
        Loc loc_end{-1, -1};
        Loc loc_end_min{-1, -1};
        Loc loc_end_max{-1, -1};
        std::vector<Loc> locs_obstacle;
    };

    static MapPointEditorView* create();
    // How many point editors exist (none while the editor is off).
    static int liveCount() { return live; }
    ~MapPointEditorView() override;
    bool init() override;
    void onEnter() override;
    void update(float dt) override;
    int getKind() const override { return kKind_Point; }

    // Binds both layers, the collision manager and a new grid search to the map; empties the
    // stage's grid and sets mode 1.
    void setMapView(Map45SpaceView* view);
    void setMode(int mode, bool force);
    int getMode() const { return mode; }
    int getActiveLayer() const { return activeLayer; }

    void init_ui() override;
    bool init_config() override { return true; }
    void onInitMapObj() override;
    void onMouseDown(engine::EventMouse* event) override;
    void onMouseUp(engine::EventMouse* event) override;
    void onMouseMove(engine::EventMouse* event) override;
    void onMouseScroll(engine::EventMouse* event) override {}
    void onKeyPressed(engine::KeyCode key, engine::Event* event) override;
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;
    void onKeyReleased_Common(engine::KeyCode key, engine::Event* event);
    void onClickUiW(engine::ui::Widget* widget, TouchType type) override;
    // The developer routines by name (see the top); other names are logged and do nothing.
    void onCmdRun(const std::string& name, const std::vector<std::string>& arguments) override;

    // ---- developer tests -------------------------------------------------------------------
    // Reads the test configuration; false (configuration unchanged) without a readable object.
    bool load_test_config();
    // The path test; false when it was refused (a cell outside the grid) or could not run.
    bool test_search_path_1();
    // The selected map object walks the last path.
    void walk_last_path();
    void test_collide();
    // Writes "grids.bin" below the writable path; false when there is no map or no file.
    bool save_brush_grids();
    static int convert_locR_to_grids_index(int x, int y) { return x + y * kGridsRow + 114720; }
    static engine::Vec2 covnert_GLPos_to_renderTexturePos(const engine::Vec2& p) {
        return engine::Vec2(p.x, float(kGridsRow) - p.y);
    }
    // The picture checks; each returns the container it added at z 999999 (null when its picture
    // is missing or cannot be made, with a log line).
    engine::Node* test_bg_grids_match();
    engine::Node* test_drawNode_match();
    engine::Node* test_renderTexture2_match();
    void test_renderTexture_match() {}
    // The render texture of the last test_renderTexture2_match (held by the view), or null.
    engine::RenderTexture* getTestTexture() const { return testTexture; }

    // ---- site helpers ----------------------------------------------------------------------
    std::string get_select_node_locRf3_str() const;
    void find_map_site_Id();
    void find_revert_map_site_Id();
    void ask_edit_group();

    MapGridView* getGridView() const { return gridView; }
    MapSiteLinkView* getSiteView() const { return siteView; }
    MapSiteLinkMgr* getSiteGraph() const { return siteGraph.get(); }
    MapGridCollideMgr* getCollideMgr() const { return collideMgr.get(); }
    const std::vector<Locf>& getLastPath() const { return lastPath; }
    int getLastPathCost() const { return lastPathCost; }
    const TestConfig& getTestConfig() const { return testConfig; }

private:
    MapPointEditorView();
    void onKeyPressed_Common(engine::KeyCode key, engine::Event* event);
    void onKeyPressed_MapGrid(engine::KeyCode key, engine::Event* event);
    void selectAndCentre(int siteId);
    // A container at z 999999 laid as the canvas of the 479-cell map, holding `shown` as the
    // canvas sprite is held.
    engine::Node* addMatchContainer(engine::Node* shown);

    int mode = kMode_Site;
    int activeLayer = kLayer_Site;
    engine::RenderTexture* testTexture = nullptr;
    MapGridView* gridView = nullptr;
    std::unique_ptr<MapGridAStar> gridSearch;
    std::vector<Locf> lastPath;
    int lastPathCost = 0;
    std::unique_ptr<MapSiteLinkMgr> siteGraph;
    MapSiteLinkView* siteView = nullptr;
    // The map view the site graph was last loaded for: entering the scene again on the same map
    // keeps the graph and its unsaved edits.
    Map45SpaceView* graphLoadedFor = nullptr;
    std::unique_ptr<MapGridCollideMgr> collideMgr;
    TestConfig testConfig;
    static inline int live = 0;
};
