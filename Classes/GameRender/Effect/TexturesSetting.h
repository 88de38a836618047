#pragma once
// The textures whose filtering follows the camera: smooth below gear 1, pixel-exact from gear 1
// up. Two lists keep their textures retained; switching the flag switches every listed texture.
#include <array>
#include <cstddef>
#include <vector>

namespace engine {
class Texture2D;
}

class TexturesSetting {
public:
    static constexpr int kListCount = 2;

    TexturesSetting() = default;
    ~TexturesSetting();
    TexturesSetting(const TexturesSetting&) = delete;
    TexturesSetting& operator=(const TexturesSetting&) = delete;

    // Retains the texture into list 0 or 1 and gives it the current filtering; null, a texture
    // already listed there and another list number are ignored.
    void insertTexture(int list, engine::Texture2D* texture);
    // Switches every listed texture when the flag changes.
    void setIsEnableAntialias(bool smooth);
    bool getIsEnableAntialias() const { return _smooth; }
    void removeTextures_all();
    size_t count(int list) const { return list >= 0 && list < kListCount ? _lists[size_t(list)].size() : 0; }

private:
    static void apply(engine::Texture2D* t, bool smooth);
    bool _smooth = true;
    std::array<std::vector<engine::Texture2D*>, kListCount> _lists;
};
