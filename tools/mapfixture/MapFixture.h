#pragma once
// A fixture map for looking at the map objects as a player would: a 10 x 10 isometric ground,
// three buildings (sprite map objects, one of them hidden by the map style) and four villagers
// (armature map objects facing 0, 90, 180 and -90), depth-sorted by the map view, under an
// optional night tint and rain. Its pictures and armature file are made on the fly in a scratch
// folder, so it needs no packaged data.
//
// The fixture brings up its own director, renderer and file layer and takes them down again.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine {
class Image;
}

namespace mapfixture {

struct Options {
    bool weather = true;  // the night tint
    bool rain = false;    // rain lines over it
    int frames = 30;      // frames run before the picture is taken
};

struct Result {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows from the top
    // Screen pixels (from the top left) of points worth checking.
    engine::Vec2 frontVillager;   // a villager standing in front of the tall house
    engine::Vec2 hiddenVillager;  // a villager behind the tall house, covered by it
    engine::Vec2 houseWall;       // a bare spot of the tall house's wall
    engine::Vec2 hiddenHouse;     // where the house hidden by the style would be
    engine::Vec2 mirrored;        // a villager facing 90 (drawn mirrored)
    engine::Vec2 ground;          // a bare ground point
    const uint8_t* pixel(const engine::Vec2& p) const;
};

// Builds the map in a scratch folder below workDir, runs the frames and renders the picture.
Result render(const Options& options, const std::string& workDir);
// The same, written as a PNG file.
bool renderToFile(const Options& options, const std::string& workDir, const std::string& pngPath,
                  std::string* error = nullptr);

}  // namespace mapfixture
