/*
 * Shows or hides buildings by map style and manual option, and runs the weather effects over the
 * map. Buildings are registered by id with a reference held on each sprite, and style, chapter and
 * group changes all pass through bindBuildingObj_Style. Rain, thunder, night tint and acid share
 * one rain view, while wind has its own; each view is built when a start call first needs it and
 * then reused. A scheduled step keeps the wind view lined up with the visible screen.
 */
#include "GameRender/Map/MapStyleView.h"

#include <array>

#include "GameRender/Effect/WeatherRainView.h"
#include "GameRender/Effect/WeatherWindView.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjSprite.h"
#include "GameRender/Map/MapStyleBuilding.h"
#include "GameRender/Map/PostProcessNode.h"
#include "engine/Director.h"
#include "engine/Log.h"

MapStyleView* MapStyleView::create() {
    auto* v = new MapStyleView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool MapStyleView::init() {
    if (!engine::Node::init()) return false;
    setTag(kTag);
    schedule([this](float dt) { update_weatherWindView(dt); }, "map_style_wind");
    return true;
}

MapStyleView::~MapStyleView() {
    // Gives back the reference onBuidingCreate took on each sprite that is still registered.
    for (auto& [id, sprite] : _buildings) sprite->release();
}

// ---- building style ----

const MapStyleBuildingData* MapStyleView::getData(const MapObjSprite* sprite) {
    if (!sprite) return nullptr;
    auto* owner = dynamic_cast<const MapStyleBuildingOwner*>(sprite->getUserObject());
    return owner ? owner->getStyleBuildingData() : nullptr;
}

// Registers only; visibility stays as it is until bindBuildingObj_Style runs for the sprite. The
// first sprite of an id keeps the place: a second one with the same id is neither stored nor
// retained.
void MapStyleView::onBuidingCreate(MapObjSprite* sprite) {
    const MapStyleBuildingData* data = getData(sprite);
    if (!data) return;
    auto [it, added] = _buildings.emplace(data->getStyleBuildingId(), sprite);
    if (added) sprite->retain();
}

// The id is read through the user object, so this must be called while the sprite still has it.
void MapStyleView::onBuidingRemove(MapObjSprite* sprite) {
    const MapStyleBuildingData* data = getData(sprite);
    if (!data) return;
    auto it = _buildings.find(data->getStyleBuildingId());
    // A duplicate that was never stored must not push out the registered sprite or release a
    // reference it did not take.
    if (it == _buildings.end() || it->second != sprite) return;
    // Erased before the release, which may destroy the sprite.
    _buildings.erase(it);
    sprite->release();
}

MapObjSprite* MapStyleView::findBuilding(int32_t id) const {
    auto it = _buildings.find(id);
    return it == _buildings.end() ? nullptr : it->second;
}

// The manual option outranks the record, and a building without a record is shown. With entries 0,
// 1, 1, -1, 1, style 3 reads -1, falls back to the 0 of style 0 and is hidden. If the entry of
// style 0 is itself -1, the building is shown, since only 0 hides.
bool MapStyleView::isShownByStyle(int manualOpt, const MapStyleBuildingData* data, int style) {
    if (manualOpt == kManual_Hide) return false;
    if (manualOpt == kManual_Show) return true;
    if (!data) return true;
    // A style outside the five entries reads as unset, so the entry of style 0 applies.
    int16_t entry = style >= 0 && style <= kMaxStyle ? data->getStyleEntry(style) : int16_t(-1);
    if (entry == -1) entry = data->getStyleEntry(0);
    return entry != 0;
}

void MapStyleView::bindBuildingObj_Style(MapObjSprite* sprite, int index, const MapStyleBuildingData* data) {
    if (!sprite) return;
    if (!data) data = getData(sprite);
    sprite->setVisible(isShownByStyle(sprite->getManualOpt(), data, index));
}

// Returns the style now in force, which can be lower than the one asked for. Only the upper end is
// limited; a negative style is stored and then reads as unset in isShownByStyle.
int MapStyleView::setStyle(int style) {
    if (style == _style) return _style;
    if (style > kMaxStyle) style = kMaxStyle;
    _style = style;
    for (auto& [id, sprite] : _buildings) bindBuildingObj_Style(sprite, _style, nullptr);
    return _style;
}

void MapStyleView::onChapterChange(int index) {
    for (auto& [id, sprite] : _buildings) bindBuildingObj_Style(sprite, index, nullptr);
}

void MapStyleView::showBuildingGroupByManualOpt(int opt, int32_t groupId) {
    if (!_buildingMgr) return;
    const std::unordered_set<int32_t>* ids = _buildingMgr->findStyleGroupIds(groupId);
    if (!ids) return;
    int set = 0;
    for (int32_t id : *ids) {
        MapObjSprite* sprite = findBuilding(id);
        if (!sprite) continue;
        // The option stays on the sprite, so it also decides later style changes until it is set
        // again. Group ids without a registered sprite are skipped and not counted in the log.
        sprite->setManualOpt(int16_t(opt));
        bindBuildingObj_Style(sprite, _style, nullptr);
        ++set;
    }
    engine::log("map style: building group %d set to manual option %d, buildings %d", int(groupId), opt, set);
}

void MapStyleView::changeSaturation() {
    // Column -1 keeps each sprite's own column and only reads its pair again, so this belongs
    // after a change of preset.
    for (auto& [id, sprite] : _buildings) sprite->changeStauration(-1);
}

// ---- weather ----

float MapStyleView::convert_windAngle_to_rainAngle(float a) {
    // Each sector includes its lower bound and excludes its upper one: 44.9 gives -15, 45 gives 7,
    // and both 180 and -180 give 15. Angles are not wrapped into range first.
    if (a >= -135.f && a < -45.f) return -7.f;
    if (a >= -45.f && a < 45.f) return -15.f;
    if (a >= 45.f && a < 135.f) return 7.f;
    return 15.f;
}

WeatherRainView* MapStyleView::create_weatherRainView(PostProcessNode2* postProcess) {
    if (!_mapView) return nullptr;
    engine::Size canvas = _mapView->getPlayCanvasSize();
    engine::Size content = _mapView->getContentSize();
    // Centres the canvas in the map content: content 2000 by 1200 with a canvas of 1600 by 1000
    // gives (200, 100).
    engine::Vec2 offset((content.width - canvas.width) * 0.5f, (content.height - canvas.height) * 0.5f);
    WeatherRainView* rain = WeatherRainView::create();
    if (!rain) return nullptr;
    WeatherRainView::Param p;
    p.canvasSize = canvas;
    p.maskPath = kRainMask;
    p.maskScale = kRainMaskScale;
    p.offset = offset;
    if (!rain->init(p)) return nullptr;
    rain->setContentSize(canvas);
    rain->setPosition(offset);
    addChild(rain, 0);
    rain->setRainLineAngle(kRainLineAngle);
    rain->setPostProcessNode(postProcess);
    // Stored only once everything has succeeded, so after a failed set-up the pointer is still
    // null and the next start tries again.
    _rainView = rain;
    return rain;
}

WeatherRainView* MapStyleView::rainView() {
    if (!_rainView) create_weatherRainView(_postProcess);
    return _rainView;
}

// The type of the parameter depends on the weather: a float angle for wind, a LocRect for acid.
// The others ignore it, and acid without one does nothing.
void MapStyleView::start_weather(int type, const void* parameter) {
    switch (type) {
        case kWeather_Wind: {
            float angle = parameter ? *static_cast<const float*>(parameter) : kDefaultWindAngle;
            // The wind gets whole degrees cut toward zero, so -45.5 becomes -45, while the rain
            // tilt below uses the full value.
            start_wind(int(angle));
            // Wind at the default angle leaves the rain lines as they are.
            if (parameter && _rainView) {
                const float tilt = convert_windAngle_to_rainAngle(angle);
                _rainView->setRainLineAngle(tilt);
                engine::log("weather: rain lines tilted to %g degrees", double(tilt));
            }
            break;
        }
        case kWeather_Rain: start_rain(); break;
        case kWeather_Acid:
            if (parameter) start_acid(static_cast<const LocRect*>(parameter));
            break;
        case kWeather_Thunder: start_thunder(); break;
        case kWeather_Night: start_night(); break;
        case kWeather_All:
            start_rain();
            start_thunder();
            start_wind(int(kDefaultWindAngle));
            break;
        default: break;
    }
}

void MapStyleView::stop_weather(int type) {
    switch (type) {
        case kWeather_Wind: stop_wind(); break;
        case kWeather_Rain: stop_rain(); break;
        case kWeather_Acid: stop_acid(); break;
        case kWeather_Thunder: stop_thunder(); break;
        case kWeather_Night: stop_night(); break;
        case kWeather_All:
            stop_rain();
            stop_thunder();
            // Goes to the wind view directly, because stop_wind would also turn the rain lines to
            // angle 0.
            if (_windView) _windView->stop();
            stop_night();
            break;
        default: break;
    }
}

void MapStyleView::pause_weather(int type) {
    // Rain and thunder live in the same view, so pausing or resuming either one acts on both, and
    // on acid and night tint too.
    if (type == kWeather_Rain || type == kWeather_Thunder) {
        pause_rain();
    } else if (type == kWeather_Wind) {
        pause_wind();
    } else if (type == kWeather_All) {
        pause_rain();
        pause_wind();
    }
    if (type == kWeather_All && (_rainView || _windView)) engine::log("weather: paused");
}

void MapStyleView::resume_weather(int type) {
    if (type == kWeather_Rain || type == kWeather_Thunder) {
        resume_rain();
    } else if (type == kWeather_Wind) {
        resume_wind();
    } else if (type == kWeather_All) {
        resume_rain();
        resume_wind();
    }
    if (type == kWeather_All && (_rainView || _windView)) engine::log("weather: resumed");
}

void MapStyleView::start_rain() {
    // rainView() builds the view on demand, so _rainView is set once this check has passed.
    if (!_mapView || !rainView()) return;
    _rainView->start_rain();
    engine::log("weather: rain started");
}

void MapStyleView::start_thunder() {
    if (!_mapView || !rainView()) return;
    _rainView->start_thunder();
    engine::log("weather: thunder started");
}

void MapStyleView::start_night() {
    if (!_mapView || !rainView()) return;
    _rainView->start_ambient(WeatherRainView::kOpt_NightTint);
    engine::log("weather: night tint started");
}

// The view is built from the visible size at the first start; later starts only give it a new
// angle.
void MapStyleView::start_wind(int angle) {
    if (!_windView) {
        engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        WeatherWindView* wind = WeatherWindView::create();
        if (!wind) return;
        WeatherWindView::Param p;
        p.visibleSize = visible;
        if (!wind->init(p)) return;
        wind->setContentSize(visible);
        addChild(wind, 1);
        _windView = wind;
    }
    _windView->start(float(angle));
    // Places the view at once instead of at the next scheduled step. It has to follow start,
    // because the step returns early while the wind is not active.
    update_weatherWindView(0.f);
    engine::log("weather: wind started at %d degrees", angle);
}

void MapStyleView::start_acid(const LocRect* rect) {
    // Acid does not build the rain view; rain, thunder or night must have done so before.
    if (!rect || !_mapView || !_rainView) return;
    float w = _mapView->getCellW(), h = _mapView->getCellH();
    float x = rect->x, y = rect->y;
    // Turns the anchor cell into a map position on the 45-degree grid: with cells 100 by 50, cell
    // (2, 4) lies at (300, 50) from the origin.
    engine::Vec2 p = engine::Vec2((x + y) * w * 0.5f, (y - x) * h * 0.5f) + _mapView->getOrigin();
    std::array<PosL, 4> corners;
    PosL centre;
    _mapView->convert_LocSize_to_PosRect(Loc(rect->w, rect->h), corners, centre);
    engine::Vec2 c = corners[3];
    engine::Vec2 rise(0.f, kAcidRise);
    // The two corners lie symmetrically about p: c on either side, plus kAcidRise more upward and
    // downward.
    _rainView->add_acid(p - c - rise, p + c + rise);
    engine::log("weather: acid rain started over cells %d,%d size %d,%d", rect->x, rect->y, rect->w, rect->h);
}

void MapStyleView::stop_rain() {
    if (!_rainView) return;
    _rainView->stop_rain();
    engine::log("weather: rain stopped");
}
void MapStyleView::stop_thunder() {
    if (!_rainView) return;
    _rainView->stop_thunder();
    engine::log("weather: thunder stopped");
}
void MapStyleView::stop_wind() {
    // Done before the wind view check, so the tilt is reset even when no wind was ever started.
    if (_rainView) _rainView->setRainLineAngle(0.f);
    if (!_windView) return;
    _windView->stop();
    engine::log("weather: wind stopped");
}
void MapStyleView::stop_night() {
    if (!_rainView) return;
    _rainView->stop_ambient();
    engine::log("weather: tint stopped");
}
void MapStyleView::stop_acid() {
    if (!_rainView) return;
    _rainView->clean_acid();
    engine::log("weather: acid rain stopped");
}
void MapStyleView::pause_rain() {
    if (_rainView) _rainView->pause();
}
void MapStyleView::pause_wind() {
    if (_windView) _windView->pause();
}
void MapStyleView::resume_rain() {
    if (_rainView) _rainView->resume();
}
void MapStyleView::resume_wind() {
    if (_windView) _windView->resume();
}

void MapStyleView::update_weatherWindView(float) {
    if (!_windView || !_mapView || !_windView->isActive()) return;
    auto* director = engine::Director::getInstance();
    engine::Vec2 origin = director->getVisibleOrigin();
    engine::Size size = director->getVisibleSize();
    // The width is the divisor of the scale below.
    if (size.width <= 0.f) return;
    engine::Vec2 a = _mapView->convertToNodeSpace(origin);
    engine::Vec2 b = _mapView->convertToNodeSpace(origin + engine::Vec2(size.width, size.height));
    _windView->setPosition(a);
    // Undoes the map's zoom so that the wind keeps covering the screen: with 960 visible and the
    // map at double size, the span in map space is 480 and the scale 0.5. Position and scale are
    // in map view coordinates, so this node must share them. The width alone sets the scale for
    // both axes.
    _windView->setScale((b.x - a.x) / size.width);
}
