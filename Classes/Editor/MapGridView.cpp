/*
 * Paints rectangles of cells with the mouse and keeps two records of them in step: the grid data,
 * which is what gets saved, and a canvas texture, which is what is seen. A press starts a range in
 * the toucher, moves extend it and refresh the tip, and the release paints it through
 * drawLocRange(). Loading goes the other way: the canvas is rebuilt from the data in one pass. The
 * three-argument init() must run before painting shows anything, since it sets the grid size and
 * builds the canvas.
 */
#include "Editor/MapGridView.h"

#include <cstdio>

#include "Common/UtilNode.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "UI/UiTipLabel.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Renderer.h"

namespace {

using engine::Color4B;

// Indexed by what bits_to_brushIndex() returns. Entry 0 is fully transparent and doubles as the
// answer for values without a colour.
constexpr std::array<Color4B, 6> kColors = {
    Color4B(0, 0, 0, 0),     Color4B(255, 255, 0, 255), Color4B(0, 0, 255, 255),
    Color4B(0, 255, 0, 255), Color4B(255, 0, 0, 255),   Color4B(0, 255, 255, 255),
};
constexpr int kButtonPaint = 1;

// Gives false for a null event, so handlers that begin with this check need no null test of their
// own.
bool paints(const engine::EventMouse* event) { return event && int(event->getMouseButton()) == kButtonPaint; }

}  // namespace

MapGridView* MapGridView::create() {
    auto* v = new MapGridView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

MapGridView::MapGridView() : toucher(std::make_unique<LocRectToucher>()) {
    for (size_t i = 0; i < kColors.size(); ++i) brushColors[i] = kColors[i];
    // There are seven brush slots but six colours; the last slot takes the transparent entry so
    // that it is not left unset.
    brushColors[6] = kColors[0];
}

MapGridView::~MapGridView() {
    release_brush();
    release_canvas();
    // Textures still waiting for the next update() would otherwise keep their reference when the
    // view goes away first.
    for (auto* t : texturesToRelease) t->release();
}

bool MapGridView::init() {
    if (!Node::init()) return false;
    init_brush();
    return true;
}

// The brush sprites are stamps drawn by hand into the canvas and are not added to the node tree,
// so the view holds its own reference to each until release_brush(). A missing image leaves the
// slot null, which drawLocRange() checks.
void MapGridView::init_brush() {
    for (int i = 0; i < kBrushCount; ++i) {
        engine::Sprite* s = engine::Sprite::create(kPixelImage);
        if (!s) {
            engine::log("grid view: the brush image %s is missing", kPixelImage);
            continue;
        }
        s->retain();
        if (s->getTexture()) s->getTexture()->setAliasTexParameters();
        // 0.8 of 255 gives 204, the same alpha that the rebuild from data writes, so painted and
        // reloaded cells look alike.
        s->setOpacity(uint8_t(int(kBrushAlpha * 255.f)));
        s->setAnchorPoint(engine::Vec2(0.f, 0.f));
        if (i == 0) {
            s->setOpacity(255);
            // With the source factor zero and the sprite's alpha at 1, the target is multiplied by
            // 0, colour and alpha alike. That is why the eraser needs full opacity instead of the
            // 204 set above.
            s->setBlendFunc(engine::BlendFunc{engine::gl::ZERO, engine::gl::ONE_MINUS_SRC_ALPHA});
        }
        const Color4B& c = brushColors[size_t(i)];
        s->setColor(engine::Color3B(c.r, c.g, c.b));
        brushSprites[size_t(i)] = s;
    }
}

void MapGridView::release_brush() {
    for (auto*& s : brushSprites) {
        if (s) s->release();
        // Clearing the slot through the reference makes a second call harmless and lets the null
        // checks in drawLocRange() work.
        s = nullptr;
    }
}

void MapGridView::release_canvas() {
    if (canvas) canvas->release();
    if (workTexture) workTexture->release();
    canvas = nullptr;
    workTexture = nullptr;
}

void MapGridView::init(Map45SpaceView* view, int, MapGridData* grid) {
    mapView = view;
    gridData = grid;
    toucher->init(view);
    // The toucher is already bound at this point, but without a grid or a map there is no canvas,
    // no tip label and no scheduled update.
    if (!grid || !view) return;
    const engine::Size size = grid->getSize();
    gridW = int(size.width);
    gridH = int(size.height);
    if (gridW <= 0 || gridH <= 0) {
        engine::log("grid view: the grid has no cells, no canvas");
        return;
    }
    // Turned by 45 degrees, the grid's width becomes a diagonal, hence the root of 2: 100 cells on
    // a map about 1414 wide give a scale of 10. Only the column count enters, so the fit to the
    // map's width assumes a square grid.
    scale = canvasScale(view->getContentSize().width, gridW);
    init_canvas();
    init_ui();
    // update() is what lets go of the textures left by a rebuild.
    scheduleUpdate();
}

void MapGridView::init_canvas() {
    release_canvas();
    if (container) container->removeFromParent();
    canvas = engine::RenderTexture::create(gridW, gridH);
    workTexture = engine::RenderTexture::create(gridW, gridH);
    if (!canvas || !workTexture) {
        engine::log("grid view: no canvas for a %d x %d grid", gridW, gridH);
        release_canvas();
        return;
    }
    // The view keeps its own references, which release_canvas() gives back; both textures are
    // needed long after this call.
    canvas->retain();
    workTexture->retain();
    canvas->clear(0.5f, 0.5f, 0.5f, 0.5f);
    workTexture->clear(0.f, 0.f, 0.f, 0.f);
    // One texel is enlarged to a whole cell on screen, so smoothing would blur the borders between
    // cells.
    canvas->getTexture()->setAliasTexParameters();
    container = createCanvasContainer(scale);
    addChild(container, 0);
    canvasSprite = engine::Sprite::createWithTexture(canvas->getTexture());
    placeOnCanvas(canvasSprite);
    container->addChild(canvasSprite);
}

engine::Node* MapGridView::createCanvasContainer(float scale) {
    engine::Node* c = engine::Node::create();
    c->setPosition(engine::Vec2(0.f, 0.f));
    c->setScaleX(scale);
    // The squash sits on the parent and the turn on the child, so the square is turned first and
    // flattened after. On a single node the scale would apply first and give a tilted rectangle
    // instead of a diamond twice as wide as high.
    c->setScaleY(scale / 2.f);
    return c;
}

void MapGridView::placeOnCanvas(engine::Node* shown) {
    shown->setAnchorPoint(engine::Vec2(0.f, 0.f));
    shown->setRotation(45.f);
    shown->setPosition(engine::Vec2(0.f, 0.f));
}

void MapGridView::init_ui() {
    // Binding the view again keeps the one label instead of adding a second.
    if (tipLabel) return;
    tipLabel = UiTipLabel::create();
    tipLabel->setTag(kTagTip);
    tipLabel->setPosition(engine::Vec2(10.f, 640.f));
    tipLabel->setVisible(false);
    addChild(tipLabel, 100);
}

void MapGridView::update(float dt) {
    Node::update(dt);
    // Releasing here rather than at the end of the rebuild keeps each texture alive until the next
    // update, after the drawing that used it.
    for (auto* t : texturesToRelease) t->release();
    texturesToRelease.clear();
}

void MapGridView::setCanvasOpacity(uint8_t opacity) {
    if (canvasSprite) canvasSprite->setOpacity(opacity);
}

void MapGridView::cleanCanvas(bool withData) {
    if (canvas) canvas->clear(0.f, 0.f, 0.f, 0.f);
    if (workTexture) workTexture->clear(0.f, 0.f, 0.f, 0.f);
    if (withData && gridData) gridData->reset();
}

int MapGridView::bits_to_brushIndex(int value) {
    switch (value) {
        case 1: return 1;
        // 3 is the bits 1 and 2 together and has its own colour; the other coloured values are
        // single bits, so 8 lands on index 5.
        case 2: return 2;
        case 3: return 3;
        case 4: return 4;
        case 8: return 5;
        default: return 0;
    }
}

engine::Color4B MapGridView::brushColor(int index) {
    return index >= 1 && index < int(kColors.size()) ? kColors[size_t(index)] : kColors[0];
}

void MapGridView::drawLocRange(const Loc& min, const Loc& max) {
    const int index = bits_to_brushIndex(brush);
    engine::Sprite* eraser = brushSprites[0];
    engine::Sprite* paint = brushSprites[size_t(index)];
    if (canvas && eraser && paint) {
        // Cell rows count down from the top while the canvas counts up from the bottom. With 100
        // rows, min (2, 3) and max (5, 7), the stamp starts at (2, 97) with scale (3, -4) and
        // covers columns 2 to 4 and target rows 93 to 96, which are cell rows 6 to 3.
        const engine::Vec2 at(float(min.x), float(gridH - min.y));
        for (engine::Sprite* s : {eraser, paint}) {
            s->setScaleX(float(max.x - min.x));
            s->setScaleY(float(min.y - max.y));
            s->setPosition(at);
        }
        canvas->begin();
        // The paint is partly transparent, so the old colour must be wiped first or it would show
        // through and repeated strokes would grow denser. For brush index 0 both are the eraser
        // and the cells stay empty.
        engine::Renderer::getInstance()->visitNode(eraser);
        engine::Renderer::getInstance()->visitNode(paint);
        canvas->end();
    }
    // The data is written even when the canvas or a brush sprite is missing, and it gets the raw
    // brush value, not the colour index.
    if (gridData) gridData->set_locs_bit_byMinPMaxP(min, max, uint16_t(brush));
}

void MapGridView::drawLocs(const std::vector<Loc>& cells, int value) {
    // drawLocRange() reads the brush from the member, so the value is swapped in for the loop and
    // the user's brush is put back afterwards.
    const int kept = brush;
    brush = value;
    // The upper corner is exclusive, so one cell needs a range one wider and one higher than
    // itself.
    for (const Loc& c : cells) drawLocRange(c, Loc(c.x + 1, c.y + 1));
    brush = kept;
}

void MapGridView::rebuild() {
    if (gridData && gridData->isLoaded()) update_grids_array_to_canvas();
}

void MapGridView::update_grids_array_to_canvas() {
    if (!canvas || !workTexture || !gridData) return;
    canvas->clear(0.f, 0.f, 0.f, 0.f);
    workTexture->clear(0.f, 0.f, 0.f, 0.f);
    engine::Image* work = workTexture->newImage();
    // The loop below indexes by the grid's size, so a picture of another size is refused. The
    // canvas has already been cleared by then and stays empty.
    if (!work || work->getWidth() != gridW || work->getHeight() != gridH) return;
    std::vector<uint8_t> pixels = work->getData();
    for (int j = 0; j < gridH; ++j) {
        for (int i = 0; i < gridW; ++i) {
            const uint16_t v = gridData->findLoc(i, j);
            if (v == 0) continue;
            const Color4B c = brushColor(bits_to_brushIndex(v));
            // Four bytes per cell, row by row: in a grid 100 wide, cell (2, 3) starts at byte (3 *
            // 100 + 2) * 4 = 1208.
            uint8_t* px = &pixels[(size_t(j) * size_t(gridW) + size_t(i)) * 4];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
            px[3] = uint8_t(int(kBrushAlpha * float(c.a)));
        }
    }
    auto* image = new engine::Image();
    auto* texture = new engine::Texture2D();
    // The texture is built only if the picture was, and the picture is no longer needed after
    // that.
    const bool made = image->initWithRawData(pixels.data(), gridW, gridH) && texture->initWithImage(image);
    delete image;
    if (!made) {
        texture->release();
        return;
    }
    texture->setAliasTexParameters();
    engine::Sprite* s = engine::Sprite::createWithTexture(texture);
    s->setAnchorPoint(engine::Vec2(0.f, 0.f));
    // The first row of the pixel data is the top of the picture, so unflipped it puts cell row 0
    // at the top of the canvas, just where drawLocRange() puts it.
    s->setFlippedY(false);
    canvas->beginWithClear(0.f, 0.f, 0.f, 0.f);
    engine::Renderer::getInstance()->visitNode(s);
    canvas->end();
    texturesToRelease.push_back(texture);
}

void MapGridView::save() {
    // A view without grid data reports a failed save rather than staying silent.
    const bool ok = gridData && gridData->save();
    engine::MessageBox(ok ? "save ok!" : "save failed!", "info");
}

void MapGridView::load() {
    // On failure the canvas is left as it was; only a successful load redraws it.
    if (!gridData || !gridData->loadSaved(true)) {
        engine::MessageBox("load failed!", "info");
        return;
    }
    rebuild();
}

engine::Color4B MapGridView::canvasColorOf(int x, int y) const {
    // Cells outside the grid, or a view without a canvas, read as transparent, the same as an
    // empty cell. Each call reads the whole canvas back for one cell, so it does not suit loops
    // over many cells.
    if (!canvas || x < 0 || y < 0 || x >= gridW || y >= gridH) return Color4B(0, 0, 0, 0);
    engine::Image* image = canvas->newImage();
    if (!image) return Color4B(0, 0, 0, 0);
    // The picture comes the right way up: cell row y sits at target row H - 1 - y from the bottom,
    // that is row y from the top.
    const uint8_t* px = &image->getData()[(size_t(y) * size_t(gridW) + size_t(x)) * 4];
    return Color4B(px[0], px[1], px[2], px[3]);
}

void MapGridView::bindLabelTip(bool show) {
    if (!tipLabel || !mapView) return;
    const Loc start = toucher->calcLocStart();
    const LocRectToucher::LocRange range = toucher->calcLocRange();
    // The tip counts from the middle of the map: on a 100 x 100 grid a start of (60, 45) shows as
    // (10, -5). The square brackets hold the size, so a range from (60, 45) to (63, 47) shows
    // [3,2].
    const int cx = int(mapView->getGridW()) / 2, cy = int(mapView->getGridH()) / 2;
    char text[96];
    std::snprintf(text, sizeof text, "locR:(%d,%d) [%d,%d]", int(int16_t(start.x - cx)), int(int16_t(start.y - cy)),
                  int(int16_t(range.maxP.x - range.minP.x)), int(int16_t(range.maxP.y - range.minP.y)));
    tipLabel->setText(text);
    // The label stays at the press point during the whole drag; that point is in world space and
    // must be converted to this node's space.
    tipLabel->setPosition(convertToNodeSpace(pressPosW));
    tipLabel->setVisible(show);
}

void MapGridView::onMouseDown(engine::EventMouse* event) {
    if (!event) return;
    pressPosW = UtilNode::convert_mouseEvent_to_posW(event);
    if (!paints(event)) return;
    toucher->touch_began(pressPosW);
    bindLabelTip(true);
}

void MapGridView::onMouseMove(engine::EventMouse* event) {
    if (!paints(event)) return;
    toucher->touch_moved(UtilNode::convert_mouseEvent_to_posW(event));
    bindLabelTip(true);
}

void MapGridView::onMouseUp(engine::EventMouse* event) {
    if (!paints(event)) return;
    const LocRectToucher::LocRange range = toucher->touch_ended(UtilNode::convert_mouseEvent_to_posW(event));
    // This is the only place where the mouse changes cells; until the release a drag only updates
    // the range and the tip.
    drawLocRange(range.minP, range.maxP);
    bindLabelTip(false);
}

void MapGridView::onKeyPressed(engine::KeyCode key, engine::Event*) {
    // The toucher's rectangle mode follows the key: on while Shift is down, off again when it is
    // released.
    if (key == engine::KeyCode::KEY_SHIFT) toucher->setIsApCenterRect(true);
}

void MapGridView::onKeyReleased(engine::KeyCode key, engine::Event*) {
    if (key == engine::KeyCode::KEY_SHIFT) toucher->setIsApCenterRect(false);
}
