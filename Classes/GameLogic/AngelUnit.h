#pragma once
// An angel (villType 3): a scripted actor that patrols the stage with a searchlight, a fan of
// light in front of it that sweeps from side to side. When the light touches the selection circle
// the player is caught (the angel manager books it). Its script reaches it through the binding
// ids 300 and 301; it walks through the actor base.
//
// The searchlight is an engine armature beside the angel's node (in the node's parent), kept by
// the angel and taken off the parent when the angel goes. The sweep values and the flags are not
// part of the snapshot: a restored angel starts its sweep afresh.
//
// Main thread only.
#include <cstdint>

#include "GameLogic/VillagerBase.h"

namespace engine {
class Armature;
}

class AngelUnit : public VillagerBase {
public:
    static constexpr int32_t kArrivalEffect = 127;
    static constexpr const char* kLightFile = "game_field/arma/ui/ui_ingame_angelsight.ExportJson";
    static constexpr const char* kLightArmature = "ui_ingame_angelsight";

    explicit AngelUnit(int32_t id);
    ~AngelUnit() override;

    // Inserts the names 300 and 301 into the stage's table.
    static void OptimizeInitBind();
    // The angel arrives: its arrival effect at the start position, fields 0 and 2 on.
    void AngelCreate();

    // ---- the base's virtual operations ----
    bool ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args) override;
    void ArmaCreateInit() override;
    // The angel's screen direction in degrees (its node's, 0 without a node).
    virtual float screenDirection() const;

    engine::Armature* m_pSearchLight = nullptr;
    float m_fSweepOffset = 0.f;
    float m_fLightLength = 120.f;
    float m_fLightAngle = 60.f;
    float m_fSweepSpeed = 1.f;
    LocRf3 m_stStartPos;
    bool m_bEnabled = false;
    bool m_bCaught = false;
};
