/*
 * Builds textures from pictures or raw RGBA bytes and shares them through a map from key to
 * texture. Loading by path looks in the map first, then reads the file into a temporary Image and
 * hands it to the other addImage, which creates and stores the texture. The map owns one reference
 * to each entry, and the removal methods give back just that one. Callers get a borrowed pointer
 * and must retain what they want to outlive the entry.
 */
#include "engine/Texture2D.h"

#include "engine/Image.h"
#include "engine/Log.h"

namespace engine {
namespace {
// Incremented before use, so the first texture gets the name 1.
unsigned g_nextTexture = 0;
}

Texture2D::Texture2D() : _name(++g_nextTexture) {}

bool Texture2D::initWithImage(const Image* image) {
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) return false;
    _width = image->getWidth();
    _height = image->getHeight();
    _pixels = image->getData();
    return true;
}

bool Texture2D::initWithPixels(std::vector<uint8_t> rgba, int width, int height) {
    // The sides are widened to size_t before multiplying, so the product is not formed in int; a 2
    // by 3 picture needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return false;
    _width = width;
    _height = height;
    _pixels = std::move(rgba);
    return true;
}

TextureCache::~TextureCache() { removeAllTextures(); }

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) return nullptr;
    if (Texture2D* t = getTextureForKey(path)) return t;
    auto* img = new Image();
    Texture2D* tex = nullptr;
    if (!img->initWithImageFile(path)) {
        log("texture: cannot load '%s': %s", path.c_str(), img->getError().c_str());
    } else {
        tex = addImage(img, path);
    }
    // Released on both paths; the texture holds its pixels in its own vector.
    img->release();
    return tex;
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key) {
    if (Texture2D* t = getTextureForKey(key)) return t;
    auto* tex = new Texture2D();
    if (!tex->initWithImage(image)) {
        tex->release();
        return nullptr;
    }
    tex->setPath(key);
    _textures[key] = tex;  // the creation reference is the cache's
    return tex;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = _textures.find(key);
    return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            it->second->release();
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = _textures.find(key);
    if (it == _textures.end()) return;
    it->second->release();
    _textures.erase(it);
}

size_t TextureCache::removeUnusedTextures() {
    size_t n = 0;
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 is the cache's own reference, so nobody else has retained the texture.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

void TextureCache::removeAllTextures() {
    // The map is emptied before the releases, so no lookup can find a texture that is being freed.
    auto all = std::move(_textures);
    _textures.clear();
    for (auto& [k, t] : all) t->release();
}

}  // namespace engine
