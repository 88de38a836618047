#pragma once
// What the map style layer needs of the buildings, kept as small interfaces so that the map
// engine does not depend on the stage: a building record's id and its five style entries, the
// user object of a building's sprite that leads to its record, and the building groups of the
// building manager.
#include <cstdint>
#include <unordered_set>

class MapStyleBuildingData {
public:
    static constexpr int kStyleCount = 5;
    virtual ~MapStyleBuildingData() = default;
    virtual int32_t getStyleBuildingId() const = 0;
    // The entry of a map style 0..4: 0 hidden, -1 the entry of style 0 applies, else shown.
    virtual int16_t getStyleEntry(int style) const = 0;
};

// Implemented by the user object of a building's sprite.
class MapStyleBuildingOwner {
public:
    virtual ~MapStyleBuildingOwner() = default;
    virtual const MapStyleBuildingData* getStyleBuildingData() const = 0;
};

// Implemented by the building manager.
class MapStyleBuildingGroups {
public:
    virtual ~MapStyleBuildingGroups() = default;
    // The building ids of a group, or null when the manager has no such group.
    virtual const std::unordered_set<int32_t>* findStyleGroupIds(int32_t groupId) const = 0;
};
