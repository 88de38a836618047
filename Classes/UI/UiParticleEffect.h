#pragma once
// Constants of the UI particle effects: the folder of their pictures and the start picture.
class UiParticleEffect {
public:
    UiParticleEffect() = delete;
    static const char* const PARTICLE_IMAGE_DIR;    // "common/ui/uiarma"
    static const char* const PARTICLE_NAME_STARTS;  // "parti_start.png"
};
