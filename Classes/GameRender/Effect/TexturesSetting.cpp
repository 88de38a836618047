/*
 * Keeps textures retained in two lists and pushes one shared smoothing flag onto them, at
 * insertion and again when the flag changes, until the lists are emptied or the object dies.
 */
#include "GameRender/Effect/TexturesSetting.h"

#include <algorithm>

#include "engine/Texture2D.h"

TexturesSetting::~TexturesSetting() { removeTextures_all(); }

void TexturesSetting::apply(engine::Texture2D* t, bool smooth) {
    if (smooth) t->setAntiAliasTexParameters();
    else t->setAliasTexParameters();
}

void TexturesSetting::insertTexture(int list, engine::Texture2D* texture) {
    if (!texture || list < 0 || list >= kListCount) return;
    auto& l = _lists[size_t(list)];
    // The check covers this list alone: a texture put in both lists is retained twice, and
    // removeTextures_all releases it once for each.
    if (std::find(l.begin(), l.end(), texture) != l.end()) return;
    texture->retain();
    l.push_back(texture);
    apply(texture, _smooth);
}

void TexturesSetting::setIsEnableAntialias(bool smooth) {
    if (smooth == _smooth) return;
    _smooth = smooth;
    for (auto& l : _lists)
        for (engine::Texture2D* t : l) apply(t, smooth);
}

void TexturesSetting::removeTextures_all() {
    for (auto& l : _lists) {
        for (engine::Texture2D* t : l) t->release();
        l.clear();
    }
}
