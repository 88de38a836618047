/*
 * Paints a few small pictures, writes them with an armature description into a scratch folder, and
 * lets the engine load them as if they were game data. render then builds the scene, runs some
 * frames, copies the drawn picture into a Result and works out the screen points of interest while
 * the map view still exists. The engine's singletons are process-wide: render replaces them at its
 * start and destroys them at its end, so it cannot run beside a live game.
 */
#include "MapFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapObjSprite.h"
#include "GameRender/Map/MapStyleBuilding.h"
#include "GameRender/Map/MapStyleView.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/DrawNode.h"
#include "engine/FileUtils.h"
#include "engine/GLProgram.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

namespace mapfixture {
namespace {

// The height also turns the engine's upward y into rows from the top, so the points in Result fit
// the picture only while the two heights agree.
constexpr int kScreenW = 1280, kScreenH = 720;

struct Rgb {
    uint8_t r, g, b;
};

// An RGBA picture being painted, rows from the top.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
    // The right and bottom edges are exclusive and the rectangle is clipped to the canvas. Painted
    // pixels become opaque; the rest keep the alpha of 0 from the constructor, which leaves the
    // surroundings of a house or villager transparent.
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = 255;
            }
    }
    bool save(const std::string& path) const {
        engine::Image img;
        return img.initWithRawData(px.data(), w, h) && img.saveToFile(path);
    }
};

// A house: a wall with a door and windows under a stepped roof.
bool writeHouse(const std::string& path, int w, int h, Rgb wall, Rgb roof) {
    Canvas c(w, h);
    int roofH = h / 4;
    c.fill(4, roofH, w - 4, h, wall);
    for (int i = 0; i < roofH; ++i) c.fill(i * (w / 2) / roofH, i, w - i * (w / 2) / roofH, i + 1, roof);
    c.fill(w / 2 - 10, h - 36, w / 2 + 10, h, Rgb{70, 45, 30});
    c.fill(14, roofH + 14, 30, roofH + 30, Rgb{240, 230, 150});
    c.fill(w - 30, roofH + 14, w - 14, roofH + 30, Rgb{240, 230, 150});
    return c.save(path);
}

// The villager's sheet: body front (a dark stripe on its right, where it looks), body back, head.
bool writeVillagerSheet(const std::string& path) {
    // These rectangles have to agree with the rects in kArmatureJson: body front at x 0, body back
    // at x 32, both 24 x 40, and the head at x 64, 20 x 20.
    Canvas c(96, 48);
    c.fill(0, 0, 24, 40, Rgb{220, 50, 50});
    c.fill(18, 0, 24, 40, Rgb{110, 20, 20});
    c.fill(32, 0, 56, 40, Rgb{170, 40, 40});
    c.fill(64, 0, 84, 20, Rgb{250, 210, 170});
    c.fill(78, 6, 82, 10, Rgb{20, 20, 20});
    return c.save(path);
}

// The two movements differ in the body's display, 0 for the front and 1 for the back, and both
// lift the head by 2 at frame 20. There are movements for 0 and 180 alone, so villagers facing 90
// and -90 have none of their own.
const char* kArmatureJson = R"({"format": "isogame-armature", "version": 1, "textures": ["villager.png"],
 "armatures": [{"name": "fx_villager", "bones": [
   {"name": "body", "displays": [
      {"type": "sprite", "texture": 0, "rect": [0, 0, 24, 40], "anchor": [0.5, 0]},
      {"type": "sprite", "texture": 0, "rect": [32, 0, 24, 40], "anchor": [0.5, 0]}]},
   {"name": "head", "parent": "body", "y": 40, "displays": [
      {"type": "sprite", "texture": 0, "rect": [64, 0, 20, 20], "anchor": [0.5, 0]}]}]}],
 "animations": [{"name": "fx_villager", "movements": [
   {"name": "idle#0#1", "frames": 40, "loop": true,
    "bones": {"body": [{"frame": 0, "display": 0}], "head": [{"frame": 0, "y": 0}, {"frame": 20, "y": 2}]}},
   {"name": "idle#180#1", "frames": 40, "loop": true,
    "bones": {"body": [{"frame": 0, "display": 1}], "head": [{"frame": 0, "y": 0}, {"frame": 20, "y": 2}]}}]}]})";

// Entries start at -1, which is also the answer for an index outside 0 to 4, so an unset style and
// an impossible one look the same to the reader.
struct Building : MapStyleBuildingData {
    int32_t id = 0;
    int16_t styles[5] = {-1, -1, -1, -1, -1};
    int32_t getStyleBuildingId() const override { return id; }
    int16_t getStyleEntry(int s) const override { return s >= 0 && s < 5 ? styles[s] : int16_t(-1); }
};

// Lets a sprite carry its building record as user object. The record is borrowed, not owned: it
// has to outlive the sprite, which the records list in render takes care of.
class BuildingRef : public engine::Ref, public MapStyleBuildingOwner {
public:
    explicit BuildingRef(const Building* b) : building(b) {}
    const MapStyleBuildingData* getStyleBuildingData() const override { return building; }
    const Building* building;
};

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

}  // namespace

// Fractions are cut off, so x 12.9 reads column 12. In a picture 1280 wide, point (2, 1) starts at
// byte (1280 + 2) * 4 = 5128. A Result without a picture has width 0 and gives null for any point.
// The pointer leads into rgba and lasts no longer than that vector's contents.
const uint8_t* Result::pixel(const engine::Vec2& p) const {
    int x = int(p.x), y = int(p.y);
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &rgba[(size_t(y) * width + x) * 4];
}

Result render(const Options& options, const std::string& workDir) {
    Result result;
    std::string dir = workDir + "/mapfixture";
    // mkdir makes one level at a time, so parents come first. Its result is not needed: a folder
    // that already exists is fine, and one that cannot be made shows up as a failed write below.
    mkdir(workDir.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/fx").c_str(), 0755);
    if (!writeVillagerSheet(dir + "/fx/villager.png") || !writeText(dir + "/fx/villager.ExportJson", kArmatureJson) ||
        !writeHouse(dir + "/fx/house_tall.png", 140, 200, Rgb{90, 110, 170}, Rgb{60, 60, 90}) ||
        !writeHouse(dir + "/fx/house_small.png", 110, 100, Rgb{200, 170, 90}, Rgb{150, 70, 50}) ||
        !writeHouse(dir + "/fx/house_hidden.png", 110, 100, Rgb{40, 220, 40}, Rgb{20, 120, 20})) {
        result.error = "cannot write the fixture's pictures below " + dir;
        return result;
    }

    // The old director goes first and the file layer is swapped before a new one starts, so that
    // the names beginning with fx/ are looked up in the scratch folder.
    engine::Director::destroyInstance();
    delete engine::FileUtils::getInstance();
    engine::FileUtils::setDelegate(new engine::FileUtilsFolder(dir, dir + "/"));
    auto* director = engine::Director::getInstance();
    director->setOpenGLView(engine::GLView::createWithRect("mapfixture", engine::Rect(0, 0, kScreenW, kScreenH)));
    engine::Renderer::getInstance()->attach(director);
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(0.f);

    // Declared outside the block below so that the records live until render returns, after the
    // scene that points at them is gone. Holding them by unique_ptr keeps their addresses fixed
    // while the vector grows.
    std::vector<std::unique_ptr<Building>> records;
    // Runs once; a break on failure leads to the same teardown as success.
    do {
        if (!engine::ArmatureDataManager::getInstance()->addArmatureFileInfo("fx/villager.ExportJson")) {
            result.error = "the fixture's armature file was refused";
            break;
        }
        Map45SpaceView* view = Map45SpaceView::create();
        if (!view || !view->init_with_config({10, 10, 128.f, 64.f})) {
            result.error = "the map view cannot be set up";
            break;
        }
        view->setPosition({0.f, 40.f});
        view->setIsEnableVisit(true);
        scene->addChild(view);

        // The ground: checkered diamond cells.
        engine::DrawNode* ground = engine::DrawNode::create(1);
        // The 10 by 10 here has to match the config given to the view. Loc counts cells from 0,
        // while the objects below are placed by LocRf3, which also takes negative values, so the
        // two are not interchangeable.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                std::array<PosL, 4> c = view->convert_Locs_to_PosRect(Loc(int16_t(x), int16_t(y)),
                                                                      Loc(int16_t(x + 1), int16_t(y + 1)));
                engine::Vec2 pts[4] = {c[0], c[1], c[2], c[3]};
                bool dark = (x + y) % 2 != 0;
                ground->drawPolygon(
                    pts, 4,
                    dark ? engine::Color4F(0.38f, 0.58f, 0.32f, 1.f) : engine::Color4F(0.45f, 0.66f, 0.38f, 1.f), 1.f,
                    engine::Color4F(0.3f, 0.45f, 0.25f, 1.f));
            }
        view->getLayer(Map45SpaceView::kLayer_1)->addChild(ground);

        MapStyleView* style = MapStyleView::create();
        style->setMapView(view);
        view->getLayer(Map45SpaceView::kLayer_MapStyle)->addChild(style);

        // The record must be filled and attached before onBuidingCreate, which is handed nothing
        // but the sprite. Null means the picture did not load, and the caller checks all three
        // houses together.
        auto addBuilding = [&](const char* file, int32_t id, LocRf3 at, int16_t style0) -> MapObjSprite* {
            MapObjSprite* s = MapObjSprite::create(file, view);
            if (!s) return nullptr;
            auto rec = std::make_unique<Building>();
            rec->id = id;
            rec->styles[0] = style0;
            auto* ref = new BuildingRef(rec.get());
            s->setUserObject(ref);
            // Gives up the reference that came with new, leaving the sprite as the holder.
            ref->release();
            records.push_back(std::move(rec));
            // The anchor is a share of the picture's size, so the tall house, 200 high, stands on
            // a point 10 pixels above its lower edge.
            s->setAnchorPoint({0.5f, 0.05f});
            s->setDrawLayerIndex(Map45SpaceView::kLayer_MapObj);
            view->addChild(s);
            s->setLocRf3(at);
            s->changeEdgeParam(0.f, 0.f);
            style->onBuidingCreate(s);
            return s;
        };
        MapObjSprite* tall = addBuilding("fx/house_tall.png", 1, {0.f, 0.f, 0.f}, 1);
        MapObjSprite* small = addBuilding("fx/house_small.png", 2, {3.f, 2.f, 0.f}, 1);
        MapObjSprite* hidden = addBuilding("fx/house_hidden.png", 3, {-3.f, -2.f, 0.f}, 0);
        if (!tall || !small || !hidden) {
            result.error = "a building picture cannot be loaded";
            break;
        }
        small->setValue(-0.25f);  // the preset's darker value on one building
        // Entry 0 is the one addBuilding fills: 1 for the two houses that show, 0 for the one the
        // style hides. It is chosen once all three are registered.
        style->setStyle(0);

        auto addVillager = [&](LocRf3 at, int face) -> MapObjArmature* {
            MapObjArmature* a = MapObjArmature::create("fx_villager", view);
            if (!a) return nullptr;
            a->setDrawLayerIndex(Map45SpaceView::kLayer_MapObj);
            view->addChild(a);
            a->setLocRf3(at);
            a->setFaceAngle(face);
            a->changeEdgeParam(1024.f, 1024.f);
            a->changeStauration(-1);
            a->playActMov("idle", 1);
            return a;
        };
        // The first two villagers stand on opposite sides of the tall house at the origin, so a
        // correct depth sort draws one over it and the other under it.
        MapObjArmature* front = addVillager({1.f, -0.5f, 0.f}, 0);
        MapObjArmature* behind = addVillager({-1.f, 0.5f, 0.f}, 180);
        MapObjArmature* mirrored = addVillager({2.5f, -3.f, 0.f}, 90);
        MapObjArmature* back = addVillager({-3.f, 3.f, 0.f}, -90);
        if (!front || !behind || !mirrored || !back) {
            result.error = "the villager armature cannot be made";
            break;
        }

        // Rain depends on the night tint: with weather off, the rain option has no effect.
        if (options.weather) {
            style->start_weather(MapStyleView::kWeather_Night, nullptr);
            if (options.rain) style->start_weather(MapStyleView::kWeather_Rain, nullptr);
        }
        // The time step is fixed, so a run does not depend on the machine's speed; the default 30
        // frames make half a second.
        for (int i = 0; i < options.frames; ++i) director->mainLoop(1.f / 60.f);

        engine::Image* frame = engine::Renderer::getInstance()->renderFrame();
        if (!frame) {
            result.error = "no frame was drawn";
            break;
        }
        result.width = frame->getWidth();
        result.height = frame->getHeight();
        result.rgba = frame->getData();
        // The offset d is in map pixels from the object's position, with y upwards. The result is
        // flipped to count from the top: a world y of 300 becomes row 420.
        auto screen = [&](MapObjBase* o, engine::Vec2 d) {
            engine::Vec2 w = view->convertToWorldSpace(o->getPosL() + d);
            return engine::Vec2(w.x, float(kScreenH) - w.y);
        };
        // The body is 24 wide and centred, so -4 falls on column 8, plain red and clear of the
        // dark stripe that starts at 18.
        result.frontVillager = screen(front, {-4.f, 20.f});
        result.hiddenVillager = screen(behind, {-4.f, 20.f});
        result.houseWall = screen(tall, {-40.f, 120.f});
        result.hiddenHouse = screen(hidden, {0.f, 40.f});
        // Column 3 of the body as painted is plain red, but mirrored the same spot shows about
        // column 21, inside the dark stripe. The colour here therefore tells whether the villager
        // was flipped.
        result.mirrored = screen(mirrored, {-9.f, 20.f});
        engine::Vec2 g = view->convertToWorldSpace(view->convert_LocRf_to_PosL({3.5f, -2.5f}));
        result.ground = engine::Vec2(g.x, float(kScreenH) - g.y);
        result.ok = true;
    } while (false);

    engine::Renderer::destroyInstance();
    engine::Director::destroyInstance();
    engine::ArmatureDataManager::destroyInstance();
    engine::SpriteFrameCache::destroyInstance();
    engine::GLProgramCache::destroyInstance();
    engine::FileUtils::destroyInstance();
    std::string cmd = "rm -rf '" + dir + "'";
    // A failed clean-up adds to error but leaves ok alone, so callers have to test ok and not
    // whether error is empty.
    if (std::system(cmd.c_str()) != 0) result.error += " (the scratch folder was not removed)";
    return result;
}

// Sets error whatever the outcome, so go by the return value. The PNG is made from the Result's
// own bytes, as render has already taken the renderer down.
bool renderToFile(const Options& options, const std::string& workDir, const std::string& pngPath, std::string* error) {
    Result r = render(options, workDir);
    if (error) *error = r.error;
    if (!r.ok) return false;
    engine::Image img;
    return img.initWithRawData(r.rgba.data(), r.width, r.height) && img.saveToFile(pngPath);
}

}  // namespace mapfixture
