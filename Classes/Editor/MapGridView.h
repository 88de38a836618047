#pragma once
// The grid brush layer of the point editor: the stage's cell grid shown as a canvas of one texel
// per cell laid over the map's diamond, and a brush that paints rectangles of cells into the grid
// data and the canvas at once. It saves and loads the grid and redraws the canvas from the data.
//
// The canvas is a W x H render target: cell (x, y) is written at column x and row H - 1 - y
// (rows from the bottom); the sprite showing it is anchored at its bottom-left corner, rotated by
// 45 degrees and sits in a container scaled by (scale, scale / 2), so the diamond spans the
// map's width with its left corner at the view's origin.
//
// The grid data and the map view are not owned. Main thread only.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "Editor/RectToucher.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"

class Map45SpaceView;
class UiTipLabel;

class MapGridView : public engine::Node {
public:
    static constexpr int kBrushCount = 7;
    static constexpr int kTagTip = 515615614;
    static constexpr float kBrushAlpha = 0.8f;
    static constexpr const char* kPixelImage = "game_field/img/editor/pix1.png";

    static MapGridView* create();
    ~MapGridView() override;
    bool init() override;
    void update(float dt) override;

    // Binds the view to the map and the grid (the map id is not used) and builds the canvas.
    void init(Map45SpaceView* view, int editorMapId, MapGridData* grid);
    void setBrush(int value) { brush = value; }
    int getBrush() const { return brush; }
    void setCanvasOpacity(uint8_t opacity);
    MapGridData* getMapGridData() const { return gridData; }
    // Clears the canvas; with data also every cell of the grid.
    void cleanCanvas(bool withData);
    // Paints the cells min <= cell < max with the brush.
    void drawLocRange(const Loc& min, const Loc& max);
    // Paints each cell alone with the value, keeping the brush.
    void drawLocs(const std::vector<Loc>& cells, int value);
    // Redraws the canvas from the grid data when it holds cells.
    void rebuild();
    void save();
    void load();
    void showLocRange(const Loc& min, const Loc& max) { toucher->showLocRange(min, max); }
    void clean_range() { toucher->clean_range(); }
    void release_brush();
    void release_canvas();

    void onMouseDown(engine::EventMouse* event);
    void onMouseUp(engine::EventMouse* event);
    void onMouseMove(engine::EventMouse* event);
    void onKeyPressed(engine::KeyCode key, engine::Event* event);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

    // 0 for the eraser and for values without a colour (5, 6, 7, above 8).
    static int bits_to_brushIndex(int value);
    static engine::Color4B brushColor(int index);

    // The canvas's geometry, shared with the point editor's picture checks: the scale that makes
    // a diamond of `cells` cells span `mapWidth`, a container scaled (scale, scale / 2), and what
    // it shows anchored at its bottom-left corner and turned by 45 degrees.
    static float canvasScale(float mapWidth, int cells) { return mapWidth / (float(cells) * std::sqrt(2.f)); }
    static engine::Node* createCanvasContainer(float scale);
    static void placeOnCanvas(engine::Node* shown);

    engine::RenderTexture* getCanvas() const { return canvas; }
    engine::Sprite* getCanvasSprite() const { return canvasSprite; }
    engine::Sprite* getBrushSprite(int index) const { return brushSprites[size_t(index)]; }
    UiTipLabel* getTipLabel() const { return tipLabel; }
    LocRectToucher& getToucher() { return *toucher; }
    // The colour of cell (x, y) on the canvas.
    engine::Color4B canvasColorOf(int x, int y) const;

private:
    MapGridView();
    void init_brush();
    void init_canvas();
    void init_ui();
    void bindLabelTip(bool show);
    void update_grids_array_to_canvas();

    std::array<engine::Color4B, kBrushCount> brushColors;
    MapGridData* gridData = nullptr;
    Map45SpaceView* mapView = nullptr;
    std::array<engine::Sprite*, kBrushCount> brushSprites{};
    int brush = 1;
    int gridW = 0;
    int gridH = 0;
    float scale = 1.f;
    engine::RenderTexture* canvas = nullptr;
    engine::RenderTexture* workTexture = nullptr;
    engine::Node* container = nullptr;
    engine::Sprite* canvasSprite = nullptr;
    std::vector<engine::Texture2D*> texturesToRelease;
    std::unique_ptr<LocRectToucher> toucher;
    UiTipLabel* tipLabel = nullptr;
    engine::Vec2 pressPosW;
};
