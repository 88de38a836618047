#pragma once
// Textures and the texture cache. A texture is a picture read through FileUtils (PNG), kept with
// its pixels for the renderer; filtering is a flag (linear by default, nearest when aliased).
//
// TextureCache: one texture per path. addImage gives null (and a log line) for a missing or
// broken file and caches nothing then. removeUnusedTextures frees the textures only the cache
// holds and returns how many it freed.
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Image;

class Texture2D : public Ref {
public:
    Texture2D();
    bool initWithImage(const Image* image);
    // RGBA pixels, rows from the top.
    bool initWithPixels(std::vector<uint8_t> rgba, int width, int height);
    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return Size(static_cast<float>(_width), static_cast<float>(_height)); }
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    // A number unique to this texture for the run.
    unsigned getName() const { return _name; }
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& p) { _path = p; }

    void setAliasTexParameters() { _antialias = false; }
    void setAntiAliasTexParameters() { _antialias = true; }
    bool isAntialias() const { return _antialias; }
    bool hasPremultipliedAlpha() const { return false; }

private:
    int _width = 0, _height = 0;
    std::vector<uint8_t> _pixels;
    unsigned _name;
    std::string _path;
    bool _antialias = true;
};

class TextureCache : public Ref {
public:
    TextureCache() = default;
    ~TextureCache() override;

    Texture2D* addImage(const std::string& path);
    // Caches a texture built from a picture under a key; an existing key gives the cached one.
    Texture2D* addImage(const Image* image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    size_t removeUnusedTextures();
    void removeAllTextures();
    size_t size() const { return _textures.size(); }

private:
    std::map<std::string, Texture2D*> _textures;  // retained
};

}  // namespace engine
