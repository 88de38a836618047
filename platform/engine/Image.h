#pragma once
// A picture in memory: 8-bit RGBA pixels, rows from the top. Read from PNG bytes or a PNG file
// (through FileUtils), written as PNG. Pictures larger than 8192 x 8192 are refused.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Image : public Ref {
public:
    static constexpr int MAX_SIDE = 8192;
    Image() = default;

    // False (with the reason in getError) for anything that is not a complete PNG.
    bool initWithImageData(const unsigned char* data, size_t size);
    bool initWithImageFile(const std::string& path);
    // A blank (transparent) picture.
    bool initWithSize(int width, int height);
    bool initWithRawData(const unsigned char* rgba, int width, int height);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::vector<uint8_t>& getData() const { return _pixels; }
    std::vector<uint8_t>& data() { return _pixels; }
    const std::string& getError() const { return _error; }
    // Copies a rectangle of another picture (clipped to both) with its top-left at (x, y).
    void copyRect(const Image& from, int fromX, int fromY, int width, int height, int x, int y);
    // Writes a PNG file; a relative path goes below the writable folder. isToRGB drops the alpha.
    bool saveToFile(const std::string& path, bool isToRGB = false) const;

private:
    int _width = 0, _height = 0;
    std::vector<uint8_t> _pixels;
    std::string _error;
};

}  // namespace engine
