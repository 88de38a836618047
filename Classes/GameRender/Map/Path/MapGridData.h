#pragma once
// The cell grid of a map: W x H cells of 16 bits, cell (x, y) at index y * W + x.
//
// Reads off the grid give 0 and writes off the grid are dropped, so every caller may pass cells
// at or beyond the edge (rectangles around actors near the border do).
//
// The grid file "game_field/config/grids/grids_map%d.bin" is a 24-byte little-endian header
//     u32 version (1), u32 width, u32 height, u32 element size (2), i32 map id, u32 reserved (0)
// followed by width * height cells, row-major. Element sizes 1 and 4 are widened or narrowed to
// 16 bits. A file of another size than the grid copies the overlap and zeroes the rest. A short
// file, a zero size, a side above 4096 or another element size is refused before anything is
// allocated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GameRender/Map/Map45Types.h"

class Map45SpaceView;

class MapGridData {
public:
    enum Bit : uint16_t {
        kBit_Movable1 = 0x1,       // movable for villType 1
        kBit_Movable2 = 0x2,       // movable for villType 2
        kBit_CollideCenter = 0x4,  // centre cell of a colliding object's box
        kBit_CollideOther = 0x8,   // other cells of a colliding object's box
        kBit_SpecifyPathObstruct = 0x10,
        kBit_Obstacle = 0x40,        // obstacle for all
        kBit_InfectObstruct = 0x80,  // marked around an actor whose step was refused
        kBit_Danger1 = 0x100,        // obstacle bits of the actors' danger broadcast
        kBit_Danger2 = 0x200,
        kBit_LocEnd = 0x400,  // end zone of a path search
    };

    static constexpr uint32_t kFileVersion = 1;
    static constexpr size_t kHeaderSize = 24;
    static constexpr int kMaxSide = 4096;

    // "game_field/config/grids/grids_map<id>.bin"
    static std::string filePath(int mapId);

    MapGridData() = default;

    // Sizes the grid (all cells 0). A size that is zero, negative or above 4096 is refused with a
    // content error and leaves the grid without cells.
    bool init(int width, int height, int mapId, Map45SpaceView* view);
    // Reads the grid file of the map id through the engine's file utilities. False when it cannot be
    // read or is refused (content error); with keepMapId a differing stored map id is replaced by
    // the grid's own. A grid that was never sized takes the file's size. A file of another version
    // is converted (see loadFromBytes) and the log says so.
    bool load(bool keepMapId);
    // Backs up the current file (a time-stamped copy beside it) and writes the grid file below the
    // writable path. False when the grid holds no cells or the write fails.
    bool save();

    // The same from and to bytes (the file's whole content). On refusal *error names the reason.
    // A file whose header differs from the grid's (version, size, element size) is converted into
    // the grid's layout: its cells as its header lays them out, the overlap with the grid's size
    // kept, 16 bits a cell; the grid stays of kFileVersion.
    bool loadFromBytes(const uint8_t* data, size_t size, bool keepMapId, std::string* error);
    // The version of the last file taken (0 before any).
    uint32_t getReadVersion() const { return _readVersion; }
    std::vector<uint8_t> saveToBytes() const;

    bool isLoaded() const { return !_cells.empty(); }
    void reset();
    engine::Size getSize() const { return engine::Size(float(_width), float(_height)); }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getMapId() const { return _mapId; }
    int getStoredMapId() const { return _storedMapId; }
    // The editor's load: the copy save() wrote below the writable path when there is one, else
    // the same as load(). save() writes through a temporary file that then replaces the copy, so
    // a failed save leaves the copy as it was.
    bool loadSaved(bool keepMapId);
    Map45SpaceView* getMapView() const { return _view; }
    const uint16_t* cells() const { return _cells.data(); }

    bool isInside(int x, int y) const { return x >= 0 && y >= 0 && x < _width && y < _height; }
    // The bits of cell (x, y); 0 off the grid.
    uint16_t findLoc(int x, int y) const {
        return isInside(x, y) ? _cells[size_t(y) * size_t(_width) + size_t(x)] : uint16_t(0);
    }
    bool checkIsMatchHas_loc_bit(int x, int y, uint16_t bits) const { return (findLoc(x, y) & bits) != 0; }
    void setLoc(int x, int y, uint16_t value);
    void add_loc_bit(int x, int y, uint16_t bit);
    void remove_loc_bit(int x, int y, uint16_t bit);

    // Assigns value to every cell with min <= cell < max, each bound first clamped into the grid.
    void set_locs_bit_byMinPMaxP(const Loc& min, const Loc& max, uint16_t value);
    // ORs the bit into the cells x..x+dx, y..y+dy (inclusive), clipped to the grid; with
    // onlyNonZero cells of value 0 stay 0.
    void add_locs_bit_ab_fast(int x, int y, int dx, int dy, uint16_t bit, bool onlyNonZero);
    // Clears the bit in the same cells (skipping cells of value 0 with onlyNonZero).
    void remove_locs_bit_ab_fast(int x, int y, int dx, int dy, uint16_t bit, bool onlyNonZero);
    // The lowest and highest (inclusive) cells of the w x h rectangle anchored at (x, y):
    // min = (x - (w >> 1), y - (h >> 1)), max = (x + (w >> 1) + w % 2 - 1, y + (h >> 1) + h % 2 - 1).
    static void find_locs_minP_maxP_byAp(int x, int y, int w, int h, Loc& minP, Loc& maxP);

private:
    bool allocate(int width, int height);
    bool loadFile(const std::string& path, bool keepMapId);
    // Clips the inclusive range x..x+dx, y..y+dy; false when nothing is left.
    bool clipRange(int x, int y, int dx, int dy, int& x0, int& y0, int& x1, int& y1) const;

    int _width = 0;
    int _height = 0;
    int _mapId = 0;
    int _storedMapId = 0;
    uint32_t _readVersion = 0;
    Map45SpaceView* _view = nullptr;
    std::vector<uint16_t> _cells;
};
