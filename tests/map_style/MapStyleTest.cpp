#include <array>
#include <memory>
#include <unordered_map>

#include <gtest/gtest.h>

#include "GameRender/Effect/WeatherRainView.h"
#include "GameRender/Effect/WeatherWindView.h"
#include "GameRender/Map/MapObjShader.h"
#include "GameRender/Map/MapObjSprite.h"
#include "GameRender/Map/MapStyleBuilding.h"
#include "GameRender/Map/MapStyleView.h"
#include "tests/map_style/StyleFixture.h"

using namespace style_test;

namespace {

struct Building : MapStyleBuildingData {
    int32_t id = 0;
    std::array<int16_t, 5> styles{-1, -1, -1, -1, -1};
    int32_t getStyleBuildingId() const override { return id; }
    // Using at() makes an index outside the five entries throw, so a lookup that skips the range
    // check fails the test.
    int16_t getStyleEntry(int s) const override { return styles.at(size_t(s)); }
};

// The user object of a building's sprite.
class BuildingRef : public engine::Ref, public MapStyleBuildingOwner {
public:
    // Holds a plain pointer and does not own the data, which has to outlive the sprite's use of
    // it.
    explicit BuildingRef(const Building* b) : building(b) {}
    const MapStyleBuildingData* getStyleBuildingData() const override { return building; }
    const Building* building;
};

struct Groups : MapStyleBuildingGroups {
    std::unordered_map<int32_t, std::unordered_set<int32_t>> groups;
    const std::unordered_set<int32_t>* findStyleGroupIds(int32_t id) const override {
        auto it = groups.find(id);
        // An unknown id gives null rather than an empty set, and the caller has to handle that.
        return it == groups.end() ? nullptr : &it->second;
    }
};

class MapStyleTest : public StyleFixture {
protected:
    void SetUp() override {
        // The base fixture has to run first, because it provides the view used below.
        StyleFixture::SetUp();
        style = MapStyleView::create();
        style->setMapView(view);
        view->getLayer(Map45SpaceView::kLayer_MapStyle)->addChild(style);
    }
    // Makes a sprite with building data and adds it to the object layer, but does not register it
    // with the style layer; each test does that itself through onBuidingCreate.
    MapObjSprite* building(int32_t id, std::array<int16_t, 5> styles) {
        auto b = std::make_unique<Building>();
        b->id = id;
        b->styles = styles;
        MapObjSprite* s = MapObjSprite::create(view);
        auto* ref = new BuildingRef(b.get());
        s->setUserObject(ref);
        // The sprite keeps its own reference to the user object, so the one from new is given up
        // here to avoid a leak.
        ref->release();
        view->getLayer(Map45SpaceView::kLayer_MapObj)->addChild(s);
        // The data sits behind unique_ptr, so its address stays the same when the vector grows and
        // the pointer inside BuildingRef remains valid.
        buildings.push_back(std::move(b));
        return s;
    }
    MapStyleView* style = nullptr;
    std::vector<std::unique_ptr<Building>> buildings;
};

}  // namespace

TEST_F(MapStyleTest, VisibilityByStyleEntries) {
    EXPECT_EQ(style->getTag(), MapStyleView::kTag);
    MapObjSprite* s = building(7, {1, -1, 0, 1, 1});
    style->onBuidingCreate(s);
    // An entry of 1 shows and 0 hides. Style 1 has -1 and so takes style 0's entry, which is 1,
    // and the building stays visible.
    const bool expected[5] = {true, true, false, true, true};
    for (int st = 0; st < 5; ++st) {
        EXPECT_EQ(style->setStyle(st), st);
        EXPECT_EQ(s->isVisible(), expected[st]) << "style " << st;
    }
    // Entry -1 falls back to style 0, which may hide.
    MapObjSprite* hidden0 = building(8, {0, -1, 1, 1, 1});
    style->onBuidingCreate(hidden0);
    style->onChapterChange(1);
    EXPECT_FALSE(hidden0->isVisible());
    style->onChapterChange(2);
    EXPECT_TRUE(hidden0->isVisible());
    // The last entry is 1, so capping 9 to style 4 would show the building. Hiding it proves that
    // style 0's entry is used instead, unlike setStyle, which caps.
    style->onChapterChange(9);  // no such entry: style 0's
    EXPECT_FALSE(hidden0->isVisible());

    // Manual options override the entries.
    EXPECT_FALSE(MapStyleView::isShownByStyle(MapStyleView::kManual_Hide, buildings[0].get(), 0));
    EXPECT_TRUE(MapStyleView::isShownByStyle(MapStyleView::kManual_Show, buildings[0].get(), 2));
}

TEST_F(MapStyleTest, StyleIsCappedAndNotReappliedWhenSame) {
    MapObjSprite* s = building(1, {1, 1, 1, 1, 0});
    style->onBuidingCreate(s);
    // No style is applied until the first call, so even style 0 counts as a change then.
    EXPECT_EQ(style->getStyle(), -1);
    EXPECT_EQ(style->setStyle(7), 4);
    EXPECT_EQ(style->getStyle(), 4);
    EXPECT_FALSE(s->isVisible());
    // Visibility is changed behind the layer's back, so a second pass over the buildings would be
    // noticed by hiding the sprite again.
    s->setVisible(true);
    EXPECT_EQ(style->setStyle(4), 4);
    EXPECT_TRUE(s->isVisible());  // the same style changes nothing
}

TEST_F(MapStyleTest, RegistrationAndGroups) {
    MapObjSprite* a = building(1, {1, 1, 1, 1, 1});
    MapObjSprite* a2 = building(1, {0, 0, 0, 0, 0});
    MapObjSprite* b = building(2, {1, 1, 1, 1, 1});
    MapObjSprite* loose = MapObjSprite::create(view);  // no building data
    style->onBuidingCreate(a);
    style->onBuidingCreate(a2);
    style->onBuidingCreate(b);
    style->onBuidingCreate(loose);
    // The first sprite with an id keeps its place: a2 shares id 1 and is turned away, and the
    // sprite without data is skipped.
    EXPECT_EQ(style->getBuildingCount(), 2u);
    EXPECT_EQ(style->findBuilding(1), a);
    style->setStyle(0);

    Groups groups;
    groups.groups[5] = {1, 3};  // 3 is not registered
    style->setBuidlingObjMgr(&groups);
    style->showBuildingGroupByManualOpt(MapStyleView::kManual_Hide, 6);  // no such group
    EXPECT_TRUE(a->isVisible());
    style->showBuildingGroupByManualOpt(MapStyleView::kManual_Hide, 5);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(a->getManualOpt(), MapStyleView::kManual_Hide);
    EXPECT_TRUE(b->isVisible());
    // Follow drops the manual choice and goes back to the style entry, which is 1 for style 0.
    style->showBuildingGroupByManualOpt(MapStyleView::kManual_Follow, 5);
    EXPECT_TRUE(a->isVisible());

    // A registered sprite removed from the map stays valid until it is unregistered.
    a->retain();
    a->removeFromParent();
    long liveBefore = engine::Ref::liveObjects();
    a->release();
    EXPECT_EQ(engine::Ref::liveObjects(), liveBefore);  // the style layer still holds it
    // Applying a style still visits the removed sprite, so the layer's own reference is what keeps
    // this call valid.
    style->setStyle(2);
    // Removal compares the sprite and not just the id; otherwise a2 would unregister a.
    style->onBuidingRemove(a2);  // not the registered sprite of id 1
    EXPECT_EQ(style->getBuildingCount(), 2u);
    style->onBuidingRemove(a);
    EXPECT_EQ(style->getBuildingCount(), 1u);
    EXPECT_EQ(style->findBuilding(1), nullptr);
}

TEST_F(MapStyleTest, ChangeSaturationReappliesTheColumn) {
    // Between stages there is no shader table: the column reads as (0, 0).
    ASSERT_EQ(MapObjShader::m_pMapShader, nullptr);
    MapObjSprite* s = building(1, {1, 1, 1, 1, 1});
    MapObjSprite* t = building(2, {1, 1, 1, 1, 1});
    style->onBuidingCreate(s);
    style->onBuidingCreate(t);
    // Starting from values other than 0 makes it visible that both sprites were rewritten.
    s->setStauration(0.7f);
    t->setValue(-0.4f);
    style->changeSaturation();
    EXPECT_EQ(s->getStauration(), 0.f);
    EXPECT_EQ(t->getValue(), 0.f);
}

// ---- weather ----

TEST_F(MapStyleTest, WindAngleAndRainTilt) {
    struct Case {
        float wind, rain;
    } cases[] = {
        {-135, -7}, {-100, -7}, {-45.5f, -7}, {-45, -15}, {0, -15},   {44.9f, -15},
        {45, 7},    {134, 7},   {135, 15},    {180, 15},  {-136, 15}, {-180, 15},
    };
    // Each band includes its lower bound: [-135, -45) gives -7, [-45, 45) gives -15 and [45, 135)
    // gives 7. The rest, on both sides of 180, gives 15.
    for (const Case& c : cases) EXPECT_EQ(MapStyleView::convert_windAngle_to_rainAngle(c.wind), c.rain) << c.wind;

    style->start_weather(MapStyleView::kWeather_Wind, nullptr);
    ASSERT_NE(style->getWindView(), nullptr);
    EXPECT_TRUE(style->getWindView()->isActive());
    // With no angle passed in, the wind falls back to 90.
    EXPECT_EQ(style->getWindView()->getAngle(), 90.f);
    EXPECT_EQ(style->getRainView(), nullptr);  // wind makes no rain view

    style->start_weather(MapStyleView::kWeather_Rain, nullptr);
    ASSERT_NE(style->getRainView(), nullptr);
    EXPECT_EQ(style->getRainView()->getRainLineAngle(), 15.f);
    style->start_weather(MapStyleView::kWeather_Wind, nullptr);
    // An angle of 90 would convert to 7, so the unchanged 15 shows that the default wind leaves
    // the rain alone.
    EXPECT_EQ(style->getRainView()->getRainLineAngle(), 15.f);  // no parameter: untilted
    float a = -100.f;
    style->start_weather(MapStyleView::kWeather_Wind, &a);
    EXPECT_EQ(style->getRainView()->getRainLineAngle(), -7.f);
    EXPECT_EQ(style->getWindView()->getAngle(), -100.f);
    a = 180.f;
    style->start_weather(MapStyleView::kWeather_Wind, &a);
    // The tilt was -7 just before, so 15 here comes from the new angle and is not left over from
    // the start.
    EXPECT_EQ(style->getRainView()->getRainLineAngle(), 15.f);
    style->stop_weather(MapStyleView::kWeather_Wind);
    EXPECT_EQ(style->getRainView()->getRainLineAngle(), 0.f);
    EXPECT_FALSE(style->getWindView()->isActive());
}

TEST_F(MapStyleTest, AllWeatherStartsAndStops) {
    style->start_weather(MapStyleView::kWeather_All, nullptr);
    WeatherRainView* rain = style->getRainView();
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->getOptions() & (WeatherRainView::kOpt_Rain | WeatherRainView::kOpt_Thunder),
              WeatherRainView::kOpt_Rain | WeatherRainView::kOpt_Thunder);
    // Starting all weather leaves the night tint out; it has to be started by itself, as below.
    EXPECT_EQ(rain->getOptions() & WeatherRainView::kOpt_NightTint, 0);
    EXPECT_TRUE(style->getWindView()->isActive());
    EXPECT_EQ(style->getWindView()->getAngle(), 90.f);

    style->start_weather(MapStyleView::kWeather_Night, nullptr);
    // The pointer taken earlier is still good, because night sets an option on the existing rain
    // view.
    EXPECT_NE(rain->getOptions() & WeatherRainView::kOpt_NightTint, 0);
    style->stop_weather(MapStyleView::kWeather_All);
    EXPECT_EQ(rain->getOptions(), 0);
    EXPECT_EQ(rain->getTintTarget(), 0.f);
    EXPECT_FALSE(style->getWindView()->isActive());
    EXPECT_EQ(style->getRainView(), rain);  // the views stay for the next start

    style->start_weather(99, nullptr);  // unknown types do nothing
    style->stop_weather(99);
    EXPECT_EQ(rain->getOptions(), 0);
}

TEST_F(MapStyleTest, RainViewCoversThePlayCanvas) {
    view->setPlayCanvasSize({800, 400});
    style->start_rain();
    WeatherRainView* rain = style->getRainView();
    ASSERT_NE(rain, nullptr);
    engine::Size content = view->getContentSize();
    EXPECT_EQ(rain->getContentSize().width, 800.f);
    // The rain view is centred: half of the difference between content and canvas size is left on
    // each side.
    EXPECT_EQ(rain->getPosition(), engine::Vec2((content.width - 800) * 0.5f, (content.height - 400) * 0.5f));
    EXPECT_EQ(rain->getParent(), style);
    EXPECT_EQ(rain->getLocalZOrder(), 0);
}

TEST_F(MapStyleTest, AcidNeedsARainViewAndSpansTheRect) {
    LocRect r(2, 3, 4, 2);
    // Acid does not create the rain view by itself, so without rain the call has no effect.
    style->start_weather(MapStyleView::kWeather_Acid, &r);
    EXPECT_EQ(style->getRainView(), nullptr);
    style->start_rain();
    style->start_weather(MapStyleView::kWeather_Acid, nullptr);  // no rectangle
    EXPECT_TRUE(style->getRainView()->getAcidZones().empty());
    style->start_weather(MapStyleView::kWeather_Acid, &r);
    ASSERT_EQ(style->getRainView()->getAcidZones().size(), 1u);
    const auto& z = style->getRainView()->getAcidZones()[0];
    // p = ((2 + 3) * 32, (3 - 2) * 16) + origin; c = the offset of cell vector (0, 2) = (64, 32).
    engine::Vec2 p = engine::Vec2(160, 16) + view->getOrigin();
    // The zone reaches one offset c to each side of p and a further 360 up and down. Only the
    // rectangle's height of 2 goes into c; its width of 4 plays no part.
    EXPECT_EQ(z.from, p - engine::Vec2(64, 32) - engine::Vec2(0, 360));
    EXPECT_EQ(z.to, p + engine::Vec2(64, 32) + engine::Vec2(0, 360));
    EXPECT_TRUE(style->getRainView()->getAcidSplashes());
    style->stop_weather(MapStyleView::kWeather_Acid);
    EXPECT_TRUE(style->getRainView()->getAcidZones().empty());
}

TEST_F(MapStyleTest, WithoutMapViewOnlyWindStarts) {
    auto* bare = MapStyleView::create();
    scene->addChild(bare);
    bare->start_weather(MapStyleView::kWeather_All, nullptr);
    bare->start_weather(MapStyleView::kWeather_Night, nullptr);
    // The rain view is placed from the map view's size, so without one neither start creates it,
    // and the later stop, pause and resume calls must cope with a null rain view.
    EXPECT_EQ(bare->getRainView(), nullptr);
    ASSERT_NE(bare->getWindView(), nullptr);
    EXPECT_TRUE(bare->getWindView()->isActive());
    bare->stop_weather(MapStyleView::kWeather_All);
    bare->pause_weather(MapStyleView::kWeather_All);
    bare->resume_weather(MapStyleView::kWeather_All);
}

TEST_F(MapStyleTest, PauseOfRainPausesThunderToo) {
    style->start_weather(MapStyleView::kWeather_Thunder, nullptr);
    style->start_weather(MapStyleView::kWeather_Rain, nullptr);
    WeatherRainView* rain = style->getRainView();
    // A few frames run first so that the flash countdown and the rain lines have values to compare
    // with.
    frames(2);
    float flashIn = rain->getNextFlashIn();
    size_t lines = rain->getLines().size();
    style->pause_weather(MapStyleView::kWeather_Rain);
    frames(10);
    // Thunder and rain share one view, so pausing the rain holds the countdown still as well.
    EXPECT_EQ(rain->getNextFlashIn(), flashIn);
    EXPECT_EQ(rain->getLines().size(), lines);
    // Resuming through thunder is enough to set the shared view going again, so the countdown
    // drops.
    style->resume_weather(MapStyleView::kWeather_Thunder);
    frames(2);
    EXPECT_LT(rain->getNextFlashIn(), flashIn);
}

TEST_F(MapStyleTest, WindViewFollowsTheVisibleScreen) {
    view->setScale(0.5f);
    view->setPosition({100, 50});
    style->start_wind(45);
    WeatherWindView* wind = style->getWindView();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->getLocalZOrder(), 1);
    // The content size stays at the screen width; the zoom is undone by the scale alone, which is
    // 1 / 0.5 = 2.
    EXPECT_EQ(wind->getContentSize().width, 1280.f);
    // The visible screen in the view's space: origin (-200, -100), twice the size.
    EXPECT_EQ(wind->getPosition(), engine::Vec2(-200, -100));
    EXPECT_FLOAT_EQ(wind->getScale(), 2.f);
    view->setScale(1.f);
    // The wind view catches up with a moved or zoomed map during a frame, so one has to run before
    // the new values can be read.
    frames(1);
    EXPECT_FLOAT_EQ(wind->getScale(), 1.f);
    EXPECT_EQ(wind->getPosition(), engine::Vec2(-100, -50));
}
