#pragma once
// The angels of one stage (rows of villType 3 of the stage object table). Every step it sweeps
// the searchlight of each angel that is on the map with an action running, and tests the light
// against the selection circle: a hit while the circle is shown catches the player (the stage
// pauses, the guide tip of the catch shows, the stage controller books the catch). Two angels
// that see the circle in one step book one catch. It also shows an angel named by a newspaper
// report and forwards pause and colour changes.
//
// It owns its angels.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <vector>

class AngelUnit;
class CityMgr;
class RedCircle;
class ScenePlayStage;
struct StageObjectRow;
struct TABLOID_INFO;

class AngelMgr {
public:
    static constexpr int16_t kCatchTip = 55;
    static constexpr int32_t kCatchInterrupt = 16;

    AngelMgr() = default;
    // Deletes the angels.
    virtual ~AngelMgr();
    AngelMgr(const AngelMgr&) = delete;
    AngelMgr& operator=(const AngelMgr&) = delete;

    // Keeps the scene and the stage hub and loads the current stage's angels; returns 1.
    int Initialize(ScenePlayStage* scene);
    void loadSlkData();
    // The angels of the rows of villType 3 (a repeated id keeps its first angel).
    void loadRows(const std::vector<StageObjectRow>& rows);
    void setRCircle(RedCircle* circle) { m_pCircle = circle; }

    void UpdateStep();
    // Sweeps one angel's light and tests it; caughtThisStep is the step's shared catch flag.
    void AdjustSearchLight(AngelUnit* angel, bool& caughtThisStep);
    // Whether the angel's light touches the shown selection circle.
    bool CheckIfHitRedCircle(AngelUnit* angel) const;

    void AcePauseExec(bool pause);
    // The first angel the report names arrives.
    void PlayAngelShowArma(const TABLOID_INFO* report);
    void shaderNotice();
    AngelUnit* FindVillByID(int id) const;
    // Adds an angel (kept when the id is present: the new one is not taken).
    bool AddToAllList(AngelUnit* angel);
    // x in [0, 360).
    static void FilterAngle(float& x);
    void AssertLog(const char* text);

    const std::map<int32_t, AngelUnit*>& getAngels() const { return m_angels; }

private:
    ScenePlayStage* m_pScene = nullptr;
    CityMgr* m_pCity = nullptr;
    RedCircle* m_pCircle = nullptr;
    std::map<int32_t, AngelUnit*> m_angels;
};
