#pragma once
// Binds between interactive objects: a follower (passive) moves with its leader (active), a rider
// with its vehicle, a load with its crane. Each bind keeps an offset for each of the leader's four
// facings (index 0 facing 0, 1 facing 90, 2 facing 180, 3 facing -90) and sits in two per-object
// lists, its leader's and its follower's (newest first). The manager belongs to the interactive
// object manager; every object with a bind points to it.
//
// Main thread only.
#include <cstdint>
#include <map>

#include "GameRender/Map/Map45Types.h"

class MutualObj;
namespace pelmobile {
struct MutualComposite_Mgr_infos;
}

struct MutualBind {
    int32_t id = 0;
    MutualBind* nextOfLeader = nullptr;    // next bind in the leader's list
    MutualBind* nextOfFollower = nullptr;  // next bind in the follower's list
    MutualObj* leader = nullptr;
    MutualObj* follower = nullptr;
    LocRf3 offsets[4];
    int32_t lastFace = -1;
    LocRf3 current;

    // Offsets 1 to 3 from the base offset (x, y, z): (y, -x, z), (-x, -y, z), (-y, x, z).
    void ConvAllfaces();
    // Places the follower at the leader's position plus the offset of the leader's facing; when
    // the facing changed the follower turns with it, unless the leader's type keeps its
    // followers' facing.
    void SyncPos();
    // The next bind in the list of the object with this id.
    MutualBind* nextIn(int32_t objId) const;
};

class MutualCompositeMgr {
public:
    static constexpr int kMaxSaved = 1000;

    MutualCompositeMgr() = default;
    // Cleans every bind without telling anyone.
    ~MutualCompositeMgr();
    MutualCompositeMgr(const MutualCompositeMgr&) = delete;
    MutualCompositeMgr& operator=(const MutualCompositeMgr&) = delete;

    // Binds obj and the interactive object otherId (obj leads when objLeads), or, when the two
    // are bound already, replaces the bind's base offset.
    void AddLink(MutualObj* obj, int otherId, const LocRf3& offset, bool objLeads);
    // Removes the bind between the two, or every bind of id when otherId is negative; the partners
    // (not id) get interrupt 12 from id one step later.
    void RemoveLink(int id, int otherId);
    // Every bind of id, telling nobody (an object that leaves the stage).
    void RemoveAllSilently(int id);
    // Replaces offset `index` (0-3) of the bind between the two; another index is ignored.
    void FreshDiff(MutualObj* obj, int otherId, const LocRf3& offset, int index);
    // Moves the followers of obj; the bind handed back names obj as a follower to be released.
    MutualBind* UpdatePos(MutualObj* obj);
    // Once per manager step: the follower of the pending bind is brought back to its leader.
    void ForcePassiveFresh();
    void ForcePullPos(MutualBind* bind);
    void AssignDiffAll(MutualBind* bind, const LocRf3& offset);

    void Serialization(pelmobile::MutualComposite_Mgr_infos* infos) const;
    void Deserialization(const pelmobile::MutualComposite_Mgr_infos* infos);

    // The bind between the two objects, or null.
    MutualBind* findBind(int id, int otherId) const;
    MutualBind* pending() const { return m_pending; }
    bool hasList(int id) const { return m_lists.count(id) != 0; }
    size_t listCount() const { return m_lists.size(); }

private:
    void cleanBind(MutualBind* bind, int askerId);
    void unlinkFrom(int32_t objId, MutualBind* bind);

    int32_t m_serial = 1;
    std::map<int32_t, MutualBind*> m_lists;
    MutualBind* m_pending = nullptr;
};
