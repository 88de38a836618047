#pragma once
// Gallery discoveries: the hidden objects of the stage in play, which of them were found, and the
// found lists of the main-line stages (2 to 7 and 11) as one blob kept in the player record.
//
// Blob layout (little-endian): int16 T (total length, this word included), then seven segments,
// slot 0 to 5 for stages 2 to 7 and slot 6 for stage 11. A segment is an int16 S (its own two bytes
// included) and the found representatives in ascending order, each coded as its difference d from
// the previous one (the first from 0):
//   0 .. 127               one byte    0ddddddd
//   128 .. 16,383          two bytes   10 + the 14 bits of d, high byte first
//   16,384 .. 4,194,303    three bytes 11 + the 22 bits of d, high byte first
// The empty blob is 16 bytes: T = 16 and seven segments with S = 2.
//
// Objects of one group (galleryGroup above 1) count as one discovery, represented by the smallest
// gallery id among them; group 1 is a discovery on its own, 0 or below no hidden object.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "Common/TSingleton.h"

// The process-wide instance is TSingleton<GalleryTips>::m_sSingleton; the boot task recreates it
// at every start.
class GalleryTips : public TSingleton<GalleryTips> {
public:
    static constexpr int kSlotCount = 7;
    static constexpr size_t kMaxLength = 32767;
    static constexpr size_t kEmptyLength = 2 + 2 * kSlotCount;
    // Largest difference a code can carry.
    static constexpr int64_t kMaxDelta = 4194303;
    // The achievement the stage model counts when every discovery of a stage is found.
    static constexpr short kAllFoundAchieve = 106;

    // Becomes the instance: empty maps, found counter 0, no blob.
    GalleryTips();
    virtual ~GalleryTips();
    GalleryTips(const GalleryTips&) = delete;
    GalleryTips& operator=(const GalleryTips&) = delete;

    // Takes the player record's blob. Empty: the empty blob. Segments are walked from offset 2
    // while inside T; a blob of an earlier version with fewer segments gets empty ones appended.
    // A blob whose T is below 2 or past its size is refused (the empty blob instead); a segment
    // whose length is below 2 or runs past T ends the walk, the blob keeps the segments before it
    // and gets empty ones for the rest. True when the blob was taken as it came (or extended).
    bool LoadFromSave(std::vector<uint8_t> blob);
    // Makes the empty blob when there is none.
    void zeroReset();
    // Lends the blob (valid until the next LoadFromSave or FinishStage); returns T.
    int LeadToFile(const uint8_t** out);

    // Starts a stage: the stage's stored finds become the found-in-store set; the maps and the
    // found counter are cleared.
    void LoadNewStage(int stage);
    // Registers one object of the stage's object table.
    void PushObj(int id, int group);
    // Adds a representative to the discovery map when it is not there; found when stored.
    void initFill(int id);
    // A tap on a selected object: true when it discovered something new.
    bool clickHiddenObj(int id);
    // Marks a representative found; true when newly found.
    bool submitFill(int representative);
    // Whether the object's discovery has been found (false for unknown ids).
    bool IsDiscoveryObj(int id);
    // The object's representative, or -1 for an unknown id.
    int tightClain(int id);
    // Stores the current stage's finds into the blob when something new was found.
    void FinishStage(int stage);

    // Representative to found flag (1 found), ascending.
    const std::map<int, uint8_t>& getDiscoveries() const { return m_discoveries; }
    int16_t getFoundCount() const { return m_foundCount; }
    bool isChanged() const { return m_changed; }

    // The stage model counts the embedded achievement 106 when this is called.
    void setEmbeddedAchieveCallback(std::function<void(short index)> cb) { m_onAllFound = std::move(cb); }

    // Slot of a stage in the blob, or -1 for a stage that is not stored.
    static int stageSlot(int stage);
    // Appends the code of one difference (0 to kMaxDelta).
    static void encodeDelta(std::vector<uint8_t>& out, uint32_t d);
    // Decodes a segment's body into ascending representatives; a code cut short by the end ends it.
    static void decodeSegment(const uint8_t* data, size_t size, std::set<int>& out);

private:
    int resolve(int id);
    bool locateSegments();
    void makeEmpty();

    std::vector<uint8_t> m_blob;                  // empty: no blob
    std::array<size_t, kSlotCount> m_segments{};  // offset of each segment's S word
    std::set<int> m_stored;                       // found-in-store set of the stage
    std::map<int, int> m_groups;                  // group value to its representative
    std::map<int, int> m_objects;                 // gallery id to a representative
    std::map<int, uint8_t> m_discoveries;         // representative to found flag
    int16_t m_foundCount = 0;
    bool m_changed = false;
    std::function<void(short)> m_onAllFound;
};
