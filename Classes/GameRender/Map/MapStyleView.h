#pragma once
// The map style and weather layer (layer 8 of the map view).
//
// Style: it keeps every building sprite by building id and shows or hides each by the current map
// style (0..4) and the building's manual option, and re-applies the shader preset to all of them.
// A building with manual option 2 is hidden, with 1 shown; with 0 its style entry decides (0
// hidden, -1 the entry of style 0, anything else shown).
//
// Weather: it makes, in itself, the rain view (rain, thunder, ambient tint, acid zones) and the
// wind view on first need, starts, stops, pauses and resumes them by weather type, and keeps the
// wind view over the visible screen every frame.
//
// The layer keeps a reference on every registered sprite until it is unregistered.
#include <cstdint>
#include <unordered_map>

#include "GameRender/Map/Map45Types.h"
#include "engine/Node.h"

class Map45SpaceView;
class MapObjSprite;
class MapStyleBuildingData;
class MapStyleBuildingGroups;
class PostProcessNode2;
class WeatherRainView;
class WeatherWindView;

class MapStyleView : public engine::Node {
public:
    static constexpr int kTag = 20618;
    static constexpr int kMaxStyle = 4;
    static constexpr const char* kRainMask = "game_field/img/weather/rain/bg_dock_1_mask_c8.png";
    static constexpr float kRainMaskScale = 0.125f;
    static constexpr float kRainLineAngle = 15.f;
    static constexpr float kDefaultWindAngle = 90.f;
    static constexpr float kAcidRise = 360.f;

    enum eWeatherType {
        kWeather_All = -1,
        kWeather_Wind = 2,
        kWeather_Rain = 4,
        kWeather_Acid = 8,
        kWeather_Thunder = 16,
        kWeather_Night = 32,
    };
    enum eManualOpt {
        kManual_Follow = 0,
        kManual_Show = 1,
        kManual_Hide = 2,
    };

    static MapStyleView* create();
    bool init() override;
    ~MapStyleView() override;

    void setBuidlingObjMgr(MapStyleBuildingGroups* mgr) { _buildingMgr = mgr; }
    void setMapView(Map45SpaceView* view) { _mapView = view; }
    void setPostProcessNode(PostProcessNode2* node) { _postProcess = node; }

    // ---- building style ----
    // Registers the sprite under its building id (the first sprite of an id stays); a sprite
    // without building data is not registered.
    void onBuidingCreate(MapObjSprite* sprite);
    void onBuidingRemove(MapObjSprite* sprite);
    static const MapStyleBuildingData* getData(const MapObjSprite* sprite);
    // Stores the style (above 4 counts as 4) and applies it; the same style again does nothing.
    int setStyle(int style);
    int getStyle() const { return _style; }
    void onChapterChange(int index);
    void bindBuildingObj_Style(MapObjSprite* sprite, int index, const MapStyleBuildingData* data);
    void showBuildingGroupByManualOpt(int opt, int32_t groupId);
    void changeSaturation();
    // The visibility rule.
    static bool isShownByStyle(int manualOpt, const MapStyleBuildingData* data, int style);
    MapObjSprite* findBuilding(int32_t id) const;
    size_t getBuildingCount() const { return _buildings.size(); }

    // ---- weather ----
    // parameter: a float angle for wind, a LocRect for acid rain; may be null.
    void start_weather(int type, const void* parameter);
    void stop_weather(int type);
    void pause_weather(int type);
    void resume_weather(int type);
    void start_rain();
    void start_thunder();
    void start_wind(int angle);
    void start_night();
    void start_acid(const LocRect* rect);
    void stop_rain();
    void stop_thunder();
    void stop_wind();
    void stop_night();
    void stop_acid();
    void pause_rain();
    void pause_wind();
    void resume_rain();
    void resume_wind();
    static float convert_windAngle_to_rainAngle(float windAngle);
    WeatherRainView* create_weatherRainView(PostProcessNode2* postProcess);
    void update_weatherWindView(float dt);

    WeatherRainView* getRainView() const { return _rainView; }
    WeatherWindView* getWindView() const { return _windView; }

protected:
    MapStyleView() = default;

private:
    WeatherRainView* rainView();

    int _style = -1;
    MapStyleBuildingGroups* _buildingMgr = nullptr;
    std::unordered_map<int32_t, MapObjSprite*> _buildings;  // retained
    Map45SpaceView* _mapView = nullptr;
    WeatherRainView* _rainView = nullptr;
    WeatherWindView* _windView = nullptr;
    PostProcessNode2* _postProcess = nullptr;
};
