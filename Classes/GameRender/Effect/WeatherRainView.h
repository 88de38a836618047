#pragma once
// Rain over the play canvas: falling rain lines and their splashes, thunder flashes, an ambient
// tint (rain or night) and acid-rain zones whose splashes are acid.
//
// The rain spawns a batch of lines every 0.02 s, 4 x floor(w x h / 921600) lines for a canvas of
// w x h pixels; a line falls for 0.4 s along its angle and ends in a splash (where the mask lets
// splashes be: the mask picture, read at mask scale, marks the canvas pixels where no splash is
// drawn; without a readable mask every pixel may splash). Thunder flashes every 2 + 6 x r seconds,
// r a seeded draw in [0, 1).
//
// Each step draws what is falling: every line as a streak of 24 pixels behind its head, along its
// angle, and every splash as a ring that widens and fades over 0.12 s (acid ones green). The
// draws are seeded, so the same steps draw the same frames.
//
// The tint goes to the view's own overlay, or, when a tint target is set, to its weather colour
// and mix.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {
class DrawNode;
class LayerColor;
class Image;
}  // namespace engine

// Where the ambient tint goes when the view does not tint with its own overlay.
class WeatherTintTarget {
public:
    virtual ~WeatherTintTarget() = default;
    virtual void setWeatherColor1(const engine::Color4F& colour) = 0;
    virtual void setWeatherColor1Mix(float mix) = 0;
};

class WeatherRainView : public engine::Node {
public:
    enum eOpt {
        kOpt_Rain = 1,
        kOpt_RainTint = 2,
        kOpt_Thunder = 4,
        kOpt_NightTint = 8,
    };
    static constexpr float kLineInterval = 0.02f;
    static constexpr float kLineLife = 0.4f;
    static constexpr float kLineSpeed = 1800.f;  // pixels a second
    static constexpr float kCanvasUnit = 921600.f;
    static constexpr float kFadeLong = 1.f;
    static constexpr float kFadeShort = 0.2f;
    static constexpr float kFlashTime = 0.15f;
    static constexpr float kRainMix = 0.35f;
    static constexpr float kNightMix = 0.5f;
    static constexpr float kStreakLength = 24.f;
    static constexpr float kSplashLife = 0.12f;
    static constexpr float kSplashRadius = 6.f;

    struct Param {
        engine::Size canvasSize;
        std::string maskPath;
        float maskScale = 1.f;  // mask pixels per canvas pixel
        engine::Vec2 offset;
    };
    struct Line {
        engine::Vec2 pos;
        float age = 0.f;
        bool acid = false;
    };
    struct AcidZone {
        engine::Vec2 from, to;
    };
    struct Splash {
        engine::Vec2 pos;
        float age = 0.f;
        bool acid = false;
    };

    static WeatherRainView* create();
    bool init() override;
    bool init(const Param& param);
    ~WeatherRainView() override;

    void start_rain();
    void start_thunder();
    void start_ambient(int option);
    void stop_rain();
    void stop_thunder();
    void stop_ambient();
    void add_acid(const engine::Vec2& from, const engine::Vec2& to);
    void clean_acid();
    void setRainLineAngle(float degrees) { _lineAngle = degrees; }
    float getRainLineAngle() const { return _lineAngle; }
    void setPostProcessNode(WeatherTintTarget* node) { _tintTarget = node; }

    int getOptions() const { return _opt; }
    int linesPerBatch() const;
    const std::vector<Line>& getLines() const { return _lines; }
    const std::vector<AcidZone>& getAcidZones() const { return _acid; }
    // The splashes being drawn now.
    const std::vector<Splash>& getSplashes() const { return _splashMarks; }
    // Where the lines and splashes are drawn.
    engine::DrawNode* getDrawNode() const { return _draw; }
    bool getAcidSplashes() const { return _acidOn; }
    uint64_t getSplashCount() const { return _splashes; }
    uint64_t getFlashCount() const { return _flashes; }
    float getNextFlashIn() const { return _flashIn; }
    // The tint's current mix (0 none) and where it is going.
    float getTintMix() const { return _tint; }
    float getTintTarget() const { return _tintGoal; }

    void update(float dt) override;

protected:
    WeatherRainView() = default;

private:
    void retint(bool onlyNightBefore);
    void applyTint();
    bool maskAllows(const engine::Vec2& p) const;
    void redraw();
    float draw01();

    Param _param;
    int _opt = 0;
    float _lineAngle = 0.f;
    float _spawnClock = 0.f;
    float _flashIn = 0.f;
    float _flashLeft = 0.f;
    float _tint = 0.f, _tintGoal = 0.f, _tintSpeed = 0.f;
    bool _acidOn = false;
    bool _scheduled = false;
    uint32_t _rand = 0x2545F491u;
    uint64_t _splashes = 0, _flashes = 0;
    std::vector<Line> _lines;
    std::vector<AcidZone> _acid;
    std::vector<Splash> _splashMarks;
    engine::DrawNode* _draw = nullptr;
    engine::LayerColor* _overlay = nullptr;
    engine::Image* _mask = nullptr;
    WeatherTintTarget* _tintTarget = nullptr;
};
