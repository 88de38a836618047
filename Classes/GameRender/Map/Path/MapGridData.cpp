/*
 * Keeps a map's 16-bit cells in one row-major vector and moves them between memory, byte buffers
 * and the grid file. Both load paths end in loadFile, which hands the raw bytes to loadFromBytes
 * for checking and copying; save takes the opposite way through saveToBytes. The map id given to
 * init picks the file, while a separately kept stored id is what goes into the header. The cell
 * edits clip or test their coordinates first, so they do nothing on a grid without cells.
 */
#include "GameRender/Map/Path/MapGridData.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "GameRender/EditorRuntime.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {

// Joining single bytes makes the result independent of the host's byte order and of p's alignment.
// The caller must have checked that four bytes are there.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first: 0x1000 is appended as 00 10 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void contentError(const std::string& text) {
    engine::log("%s", text.c_str());
    engine::MessageBox(text.c_str(), "error");
}

// The writable copy of a name, through the file layer's one write-path guard (empty when the name
// would leave the writable folder).
std::string writePathOf(const std::string& name) { return engine::FileUtils::getInstance()->toWritePath(name); }

}  // namespace

std::string MapGridData::filePath(int mapId) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "game_field/config/grids/grids_map%d.bin", mapId);
    return buf;
}

// The range is tested before any member changes, so a refused size leaves the grid as it was.
bool MapGridData::allocate(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    _width = width;
    _height = height;
    _cells.assign(size_t(width) * size_t(height), 0);
    return true;
}

bool MapGridData::init(int width, int height, int mapId, Map45SpaceView* view) {
    _view = view;
    _mapId = mapId;
    _storedMapId = mapId;
    // The old cells go before allocate runs; otherwise a refused size would leave the previous
    // map's cells loaded under the new id.
    _cells.clear();
    _width = _height = 0;
    if (!allocate(width, height)) {
        contentError("map grid: size " + std::to_string(width) + " x " + std::to_string(height) + " of map " +
                     std::to_string(mapId) + " is refused");
        return false;
    }
    return true;
}

void MapGridData::reset() { std::fill(_cells.begin(), _cells.end(), uint16_t(0)); }

bool MapGridData::loadFromBytes(const uint8_t* data, size_t size, bool keepMapId, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // This has to precede the header reads, and it also keeps the later subtraction of kHeaderSize
    // from wrapping.
    if (!data || size < kHeaderSize) return refuse("short header");
    const uint32_t version = readU32(data);
    const uint32_t w = readU32(data + 4);
    const uint32_t h = readU32(data + 8);
    const uint32_t elem = readU32(data + 12);
    const int32_t storedId = int32_t(readU32(data + 16));
    if (w == 0 || h == 0) return refuse("zero size");
    // Compared while still unsigned: a side of 0xFFFFFFFF would turn into -1 as an int and pass an
    // upper limit.
    if (w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide)) return refuse("size above 4096 x 4096");
    if (elem != 1 && elem != 2 && elem != 4) return refuse("element size " + std::to_string(elem));
    // At most 4096 * 4096 * 4 = 67108864 bytes. Surplus bytes after the cells are accepted and
    // ignored.
    const uint64_t need = uint64_t(w) * uint64_t(h) * uint64_t(elem);
    if (uint64_t(size) - kHeaderSize < need) return refuse("short cell data");

    // The cells are untouched up to here, so each refusal above keeps the old content. A grid that
    // already has a size keeps it, and reset zeroes the cells the file doesn't cover.
    if (!isLoaded() && !allocate(int(w), int(h))) return refuse("size");
    reset();
    const uint8_t* cells = data + kHeaderSize;
    const int cw = std::min<int>(_width, int(w));
    const int ch = std::min<int>(_height, int(h));
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            // The offset uses the file's width, not the grid's: in a file 10 cells wide with
            // 2-byte elements, cell (3, 2) starts (2 * 10 + 3) * 2 = 46 bytes after the header.
            const uint8_t* p = cells + (uint64_t(y) * w + uint64_t(x)) * elem;
            // A 4-byte element loses its upper half: 0x00010040 becomes 0x0040.
            uint16_t v = elem == 1 ? uint16_t(p[0]) : uint16_t(p[0] | (p[1] << 8));
            _cells[size_t(y) * size_t(_width) + size_t(x)] = v;
        }
    }
    // This id is what saveToBytes writes; the file path goes on using _mapId.
    _storedMapId = keepMapId ? _mapId : storedId;
    _readVersion = version;
    return true;
}

std::vector<uint8_t> MapGridData::saveToBytes() const {
    std::vector<uint8_t> out;
    if (!isLoaded()) return out;
    out.reserve(kHeaderSize + _cells.size() * 2);
    putU32(out, kFileVersion);
    putU32(out, uint32_t(_width));
    putU32(out, uint32_t(_height));
    putU32(out, 2);
    putU32(out, uint32_t(_storedMapId));
    putU32(out, 0);
    for (uint16_t v : _cells) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

bool MapGridData::load(bool keepMapId) { return loadFile(filePath(_mapId), keepMapId); }

bool MapGridData::loadSaved(bool keepMapId) {
    const std::string saved = writePathOf(filePath(_mapId));
    std::error_code ec;
    // The error_code form reports a failed file query as false instead of throwing, which leads to
    // the ordinary load as well.
    if (saved.empty() || !std::filesystem::is_regular_file(saved, ec)) return load(keepMapId);
    return loadFile(saved, keepMapId);
}

bool MapGridData::loadFile(const std::string& path, bool keepMapId) {
    engine::Data d = engine::FileUtils::getInstance()->getDataFromFile(path);
    // An unreadable file is only logged, while refused content also raises the message box.
    if (d.isNull()) {
        engine::log("map grid: cannot read %s", path.c_str());
        return false;
    }
    std::string why;
    if (!loadFromBytes(d.getBytes(), size_t(d.getSize()), keepMapId, &why)) {
        contentError("map grid: " + path + " refused: " + why);
        return false;
    }
    if (_readVersion != kFileVersion)
        engine::log("map grid: %s is of version %u; its cells were converted into version %u's layout", path.c_str(),
                    unsigned(_readVersion), unsigned(kFileVersion));
    return true;
}

bool MapGridData::save() {
    if (!isLoaded()) return false;
    const std::string path = writePathOf(filePath(_mapId));
    if (path.empty()) return false;
    std::error_code ec;
    // The result in ec is not looked at; whether the write below succeeds decides the outcome.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    EditorRuntime::createBackupFile(path);  // the grid is written whatever the backup gives
    const std::vector<uint8_t> bytes = saveToBytes();
    // The string is built from an iterator range, so zero bytes in the cells don't cut it short.
    if (!EditorRuntime::write_file_text(path, std::string(bytes.begin(), bytes.end()))) {
        engine::log("map grid: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

void MapGridData::setLoc(int x, int y, uint16_t value) {
    if (isInside(x, y)) _cells[size_t(y) * size_t(_width) + size_t(x)] = value;
}

void MapGridData::add_loc_bit(int x, int y, uint16_t bit) {
    if (isInside(x, y)) _cells[size_t(y) * size_t(_width) + size_t(x)] |= bit;
}

void MapGridData::remove_loc_bit(int x, int y, uint16_t bit) {
    // ~bit is computed as an int, and the cast brings it back to 16 bits: 0x4C without 0x8 gives
    // 0x44.
    if (isInside(x, y)) _cells[size_t(y) * size_t(_width) + size_t(x)] &= uint16_t(~bit);
}

void MapGridData::set_locs_bit_byMinPMaxP(const Loc& min, const Loc& max, uint16_t value) {
    if (!isLoaded()) return;
    // The upper bound is exclusive, so it may reach W and H: the last row and column can be set.
    auto clampX = [&](int v) { return std::clamp(v, 0, _width); };
    auto clampY = [&](int v) { return std::clamp(v, 0, _height); };
    // A minimum of -2 and a maximum of 3 write columns 0 to 2. A minimum at or above its maximum
    // writes nothing.
    const int x0 = clampX(min.x), x1 = clampX(max.x), y0 = clampY(min.y), y1 = clampY(max.y);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) _cells[size_t(y) * size_t(_width) + size_t(x)] = value;
}

// The sums are made in 64 bits, so a large x + dx can't overflow before it is cut. On a grid 10
// wide, x = -2 with dx = 4 gives 0..2, while x = 12 gives x0 = 12 and x1 = 9, which is reported as
// empty.
bool MapGridData::clipRange(int x, int y, int dx, int dy, int& x0, int& y0, int& x1, int& y1) const {
    if (!isLoaded() || dx < 0 || dy < 0) return false;
    x0 = std::max(x, 0);
    y0 = std::max(y, 0);
    x1 = int(std::min<int64_t>(int64_t(x) + dx, _width - 1));
    y1 = int(std::min<int64_t>(int64_t(y) + dy, _height - 1));
    return x0 <= x1 && y0 <= y1;
}

// The extents count the cells beyond the first, so dx = 0 and dy = 0 still touch one cell.
void MapGridData::add_locs_bit_ab_fast(int x, int y, int dx, int dy, uint16_t bit, bool onlyNonZero) {
    int x0, y0, x1, y1;
    if (!clipRange(x, y, dx, dy, x0, y0, x1, y1)) return;
    for (int j = y0; j <= y1; ++j) {
        uint16_t* row = &_cells[size_t(j) * size_t(_width)];
        for (int i = x0; i <= x1; ++i)
            if (!onlyNonZero || row[i] != 0) row[i] |= bit;
    }
}

// Clearing a cell's last bit makes it 0, and a later add with onlyNonZero then passes over it.
void MapGridData::remove_locs_bit_ab_fast(int x, int y, int dx, int dy, uint16_t bit, bool onlyNonZero) {
    int x0, y0, x1, y1;
    if (!clipRange(x, y, dx, dy, x0, y0, x1, y1)) return;
    for (int j = y0; j <= y1; ++j) {
        uint16_t* row = &_cells[size_t(j) * size_t(_width)];
        for (int i = x0; i <= x1; ++i)
            if (!onlyNonZero || row[i] != 0) row[i] &= uint16_t(~bit);
    }
}

// An even size reaches one cell further to the low side: around x = 10, width 3 gives 9..11 and
// width 4 gives 8..11. Width 0 gives a maximum below the minimum. The result is held within 16
// bits but not clipped to the grid.
void MapGridData::find_locs_minP_maxP_byAp(int x, int y, int w, int h, Loc& minP, Loc& maxP) {
    auto to16 = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
    minP = Loc(to16(x - (w >> 1)), to16(y - (h >> 1)));
    maxP = Loc(to16(x + (w >> 1) + w % 2 - 1), to16(y + (h >> 1) + h % 2 - 1));
}
