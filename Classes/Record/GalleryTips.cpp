#include "Record/GalleryTips.h"

#include <cstring>

namespace {

int readI16(const std::vector<uint8_t>& b, size_t at) { return int16_t(uint16_t(b[at]) | uint16_t(b[at + 1]) << 8); }

void writeI16(std::vector<uint8_t>& b, size_t at, size_t v) {
    b[at] = uint8_t(v & 0xFF);
    b[at + 1] = uint8_t((v >> 8) & 0xFF);
}

void appendI16(std::vector<uint8_t>& b, size_t v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}

}  // namespace

GalleryTips::GalleryTips() { m_sSingleton = this; }

GalleryTips::~GalleryTips() {
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

int GalleryTips::stageSlot(int stage) {
    if (stage >= 2 && stage <= 7) return stage - 2;
    if (stage == 11) return 6;
    return -1;
}

void GalleryTips::encodeDelta(std::vector<uint8_t>& out, uint32_t d) {
    if (d < 128) {
        out.push_back(uint8_t(d));
    } else if (d < 16384) {
        out.push_back(uint8_t(0x80 | (d >> 8)));
        out.push_back(uint8_t(d & 0xFF));
    } else {
        out.push_back(uint8_t(0xC0 | ((d >> 16) & 0x3F)));
        out.push_back(uint8_t((d >> 8) & 0xFF));
        out.push_back(uint8_t(d & 0xFF));
    }
}

void GalleryTips::decodeSegment(const uint8_t* data, size_t size, std::set<int>& out) {
    int64_t prev = 0;
    size_t i = 0;
    while (i < size) {
        const uint8_t head = data[i];
        uint32_t d;
        if ((head & 0x80) == 0) {
            d = head;
            i += 1;
        } else if ((head & 0x40) == 0) {
            if (size - i < 2) break;
            d = uint32_t(head & 0x3F) << 8 | data[i + 1];
            i += 2;
        } else {
            if (size - i < 3) break;
            d = uint32_t(head & 0x3F) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
            i += 3;
        }
        prev += d;
        if (prev > INT32_MAX) break;
        out.insert(int(prev));
    }
}

void GalleryTips::makeEmpty() {
    m_blob.assign(kEmptyLength, 0);
    writeI16(m_blob, 0, kEmptyLength);
    for (int s = 0; s < kSlotCount; ++s) {
        m_segments[s] = 2 + 2 * size_t(s);
        writeI16(m_blob, m_segments[s], 2);
    }
}

// Walks the segments of the held blob, whose lengths were checked when it was taken or built.
bool GalleryTips::locateSegments() {
    const size_t total = m_blob.size();
    size_t pos = 2;
    for (int s = 0; s < kSlotCount; ++s) {
        if (pos + 2 > total) return false;
        const int len = readI16(m_blob, pos);
        if (len < 2 || pos + size_t(len) > total) return false;
        m_segments[s] = pos;
        pos += size_t(len);
    }
    return true;
}

bool GalleryTips::LoadFromSave(std::vector<uint8_t> blob) {
    if (blob.empty()) {
        makeEmpty();
        return true;
    }
    const int total = blob.size() >= 2 ? readI16(blob, 0) : -1;
    if (total < 2 || size_t(total) > blob.size()) {
        makeEmpty();
        return false;
    }
    size_t pos = 2;
    int found = 0;
    bool bad = false;
    while (found < kSlotCount) {
        if (pos == size_t(total)) break;
        if (pos + 2 > size_t(total)) {
            bad = true;
            break;
        }
        const int len = readI16(blob, pos);
        if (len < 2 || pos + size_t(len) > size_t(total)) {
            bad = true;
            break;
        }
        pos += size_t(len);
        ++found;
    }
    if (found == kSlotCount) {
        // Whatever lies behind the seventh segment is kept as it is.
        blob.resize(size_t(total));
        m_blob = std::move(blob);
        locateSegments();
        return true;
    }
    // Fewer segments (an earlier version, or the walk ended at a bad one): keep the good ones and
    // append an empty segment for every missing slot.
    const size_t newTotal = pos + 2 * size_t(kSlotCount - found);
    if (newTotal > kMaxLength) {
        makeEmpty();
        return false;
    }
    blob.resize(pos);
    for (int s = found; s < kSlotCount; ++s) appendI16(blob, 2);
    writeI16(blob, 0, newTotal);
    m_blob = std::move(blob);
    locateSegments();
    return !bad;
}

void GalleryTips::zeroReset() {
    if (m_blob.empty()) makeEmpty();
}

int GalleryTips::LeadToFile(const uint8_t** out) {
    zeroReset();
    if (out) *out = m_blob.data();
    return int(m_blob.size());
}

void GalleryTips::LoadNewStage(int stage) {
    m_changed = false;
    m_stored.clear();
    const int slot = stageSlot(stage);
    if (slot >= 0 && !m_blob.empty()) {
        const size_t at = m_segments[slot];
        const int len = readI16(m_blob, at);
        decodeSegment(m_blob.data() + at + 2, size_t(len) - 2, m_stored);
    }
    m_groups.clear();
    m_objects.clear();
    m_discoveries.clear();
    m_foundCount = 0;
}

void GalleryTips::initFill(int id) {
    if (m_discoveries.count(id)) return;
    const bool found = m_stored.count(id) != 0;
    m_discoveries[id] = found ? 1 : 0;
    if (found) ++m_foundCount;
}

// 1. group 0 or below: no hidden object.
// 2. group 1: a discovery on its own.
// 3. a new group: the object represents it.
// 4. a smaller id than the group's representative takes over; the old one leads to it.
// 5. any other member leads to the representative.
void GalleryTips::PushObj(int id, int group) {
    if (group <= 0) return;
    if (group == 1) {
        m_objects.try_emplace(id, id);
        initFill(id);
        return;
    }
    auto g = m_groups.find(group);
    if (g == m_groups.end()) {
        m_groups[group] = id;
        m_objects[id] = id;
        initFill(id);
        return;
    }
    const int r = g->second;
    if (id < r) {
        m_objects[r] = id;
        m_objects[id] = id;
        auto d = m_discoveries.find(r);
        if (d != m_discoveries.end()) {
            if (d->second) --m_foundCount;
            m_discoveries.erase(d);
        }
        initFill(id);
        g->second = id;
    } else {
        m_objects.try_emplace(id, r);
    }
}

// Follows the object map until an id maps to itself, then points every visited id at that one.
// Ids only ever lead to smaller ones, so the walk ends; it is bounded by the map's size anyway.
int GalleryTips::resolve(int id) {
    auto it = m_objects.find(id);
    if (it == m_objects.end()) return -1;
    std::vector<int> visited;
    int cur = id;
    for (size_t steps = 0; steps <= m_objects.size(); ++steps) {
        auto at = m_objects.find(cur);
        if (at == m_objects.end() || at->second == cur) break;
        visited.push_back(cur);
        cur = at->second;
    }
    for (int v : visited) m_objects[v] = cur;
    return cur;
}

int GalleryTips::tightClain(int id) {
    if (!m_objects.count(id)) return -1;
    return resolve(id);
}

bool GalleryTips::submitFill(int representative) {
    auto d = m_discoveries.find(representative);
    if (d == m_discoveries.end()) return false;
    bool now = false;
    if (!d->second) {
        d->second = 1;
        ++m_foundCount;
        m_changed = true;
        now = true;
    }
    if (size_t(m_foundCount) == m_discoveries.size() && m_onAllFound) m_onAllFound(kAllFoundAchieve);
    return now;
}

bool GalleryTips::clickHiddenObj(int id) {
    if (!m_objects.count(id)) return false;
    const int rep = resolve(id);
    if (rep < 0) return false;
    return submitFill(rep);
}

bool GalleryTips::IsDiscoveryObj(int id) {
    if (!m_objects.count(id)) return false;
    auto d = m_discoveries.find(resolve(id));
    return d != m_discoveries.end() && d->second != 0;
}

// 1. Only after a new discovery, and only for the stored stages.
// 2. The stage's segment is rebuilt from the found representatives in ascending order; a
//    difference too large for a code ends the list there.
// 3. A blob whose lengths would not fit their 16-bit fields is not written; the old one stays.
void GalleryTips::FinishStage(int stage) {
    if (!m_changed) return;
    m_changed = false;
    const int slot = stageSlot(stage);
    if (slot < 0) return;
    zeroReset();

    std::vector<uint8_t> body;
    int64_t prev = 0;
    for (auto& [rep, found] : m_discoveries) {
        if (!found || rep < 0) continue;
        const int64_t d = int64_t(rep) - prev;
        if (d > kMaxDelta) {
            // "gallery id overflow! f: %d" goes to the developer text layer, which shows nothing.
            break;
        }
        encodeDelta(body, uint32_t(d));
        prev = rep;
    }

    const size_t at = m_segments[slot];
    const size_t oldLen = size_t(readI16(m_blob, at));
    const size_t segLen = 2 + body.size();
    const size_t newTotal = m_blob.size() - oldLen + segLen;
    if (segLen > kMaxLength || newTotal > kMaxLength) return;

    std::vector<uint8_t> next;
    next.reserve(newTotal);
    next.insert(next.end(), m_blob.begin(), m_blob.begin() + long(at));
    appendI16(next, segLen);
    next.insert(next.end(), body.begin(), body.end());
    next.insert(next.end(), m_blob.begin() + long(at + oldLen), m_blob.end());
    writeI16(next, 0, newTotal);
    m_blob = std::move(next);
    locateSegments();
}
