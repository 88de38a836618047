/*
 * Decodes PNG bytes into a flat RGBA buffer and encodes that buffer back to PNG, both through
 * libpng's simplified API. Loading a file hands its bytes to the in-memory decoder, and raw pixels
 * go through the blank-picture setup. The methods share one rule: _pixels holds _width * _height *
 * 4 bytes in rows without padding, and copyRect and saveToFile depend on it.
 */
#include "engine/Image.h"

#include <png.h>

#include <cstring>

#include "engine/FileUtils.h"

namespace engine {

// Clears the old picture first, so a failed decode leaves an empty one.
bool Image::initWithImageData(const unsigned char* data, size_t size) {
    _width = _height = 0;
    _pixels.clear();
    _error.clear();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        _error = "not a PNG file";
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) {
        _error = img.message;
        png_image_free(&img);
        return false;
    }
    // Checked before the buffer is allocated, since the header alone sets its size: at the limit
    // RGBA takes 8192 * 8192 * 4 = 268435456 bytes.
    if (img.width == 0 || img.height == 0 || img.width > MAX_SIDE || img.height > MAX_SIDE) {
        _error = "picture size out of range";
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_RGBA;
    // Decoded into a local buffer and swapped in on success, so a damaged stream leaves no
    // half-filled picture behind.
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
        _error = img.message;  // a truncated or damaged stream
        png_image_free(&img);
        return false;
    }
    _width = static_cast<int>(img.width);
    _height = static_cast<int>(img.height);
    _pixels.swap(px);
    return true;
}

bool Image::initWithImageFile(const std::string& path) {
    Data d = FileUtils::getInstance()->getDataFromFile(path);
    if (d.isNull()) {
        _error = "cannot read file";
        return false;
    }
    return initWithImageData(d.getBytes(), static_cast<size_t>(d.getSize()));
}

bool Image::initWithSize(int width, int height) {
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) return false;
    _width = width;
    _height = height;
    _pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return true;
}

// The caller must supply width * height * 4 bytes; the copy length comes from the buffer
// initWithSize has just made.
bool Image::initWithRawData(const unsigned char* rgba, int width, int height) {
    if (!rgba || !initWithSize(width, height)) return false;
    std::memcpy(_pixels.data(), rgba, _pixels.size());
    return true;
}

// Clips pixel by pixel, so offsets may be negative. With a source 10 wide, fx 8 and w 4 copy just
// columns 8 and 9. Pixels are replaced, alpha included, not blended.
void Image::copyRect(const Image& from, int fx, int fy, int w, int h, int x, int y) {
    for (int row = 0; row < h; ++row) {
        int sy = fy + row, dy = y + row;
        if (sy < 0 || sy >= from._height || dy < 0 || dy >= _height) continue;
        for (int col = 0; col < w; ++col) {
            int sx = fx + col, dx = x + col;
            if (sx < 0 || sx >= from._width || dx < 0 || dx >= _width) continue;
            std::memcpy(&_pixels[(static_cast<size_t>(dy) * _width + dx) * 4],
                        &from._pixels[(static_cast<size_t>(sy) * from._width + sx) * 4], 4);
        }
    }
}

bool Image::saveToFile(const std::string& path, bool isToRGB) const {
    if (_width <= 0 || _height <= 0) return false;
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->isAbsolutePath(path) ? path : fu->getWritablePath() + path;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(_width);
    img.height = static_cast<png_uint_32>(_height);
    std::vector<uint8_t> rgb;
    const void* src = _pixels.data();
    if (isToRGB) {
        img.format = PNG_FORMAT_RGB;
        rgb.reserve(static_cast<size_t>(_width) * _height * 3);
        for (size_t i = 0; i < _pixels.size(); i += 4) rgb.insert(rgb.end(), &_pixels[i], &_pixels[i] + 3);
        src = rgb.data();
    } else {
        img.format = PNG_FORMAT_RGBA;
    }
    bool ok = png_image_write_to_file(&img, full.c_str(), 0, src, 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

}  // namespace engine
