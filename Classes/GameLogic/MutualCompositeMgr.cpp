/*
 * Keeps followers at an offset from their leaders by threading each bind through two linked lists,
 * whose heads sit in m_lists under the objects' ids. AddLink creates a bind, and cleanBind takes
 * it out of both lists and m_pending before deleting it. UpdatePos moves an object's followers
 * through SyncPos; a bind whose follower is not ready is either returned or parked in m_pending
 * for ForcePassiveFresh. Deserialization rebuilds the lists through AddLink, so the objects must
 * already be findable in CityMgr.
 */
#include "GameLogic/MutualCompositeMgr.h"

#include <algorithm>
#include <vector>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Protocol/SaveRecords.h"
#include "Stage/CityMgr.h"
#include "engine/Log.h"

namespace {

// Only these exact angles have a slot of their own; any other value, 270 or -180 included, falls
// back to slot 0.
int faceIndex(int face) {
    switch (face) {
        case 90: return 1;
        case 180: return 2;
        case -90: return 3;
        default: return 0;
    }
}

void toRecord(pelmobile::Serialize_Vec3& v, const LocRf3& p) {
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
}

LocRf3 fromRecord(const pelmobile::Serialize_Vec3& v) { return LocRf3(v.x, v.y, v.z); }

}  // namespace

// ---- one bind ----

void MutualBind::ConvAllfaces() {
    // Each slot is the one before it turned by (x, y) -> (y, -x): a base of (2, 1, 0) gives (1,
    // -2, 0), (-2, -1, 0) and (-1, 2, 0).
    const LocRf3& o = offsets[0];
    offsets[1] = LocRf3(o.y, -o.x, o.z);
    offsets[2] = LocRf3(-o.x, -o.y, o.z);
    offsets[3] = LocRf3(-o.y, o.x, o.z);
}

void MutualBind::SyncPos() {
    if (!leader || !follower) return;
    MapObjArmature* lead = leader->getArma();
    MapObjArmature* follow = follower->getArma();
    if (!lead || !follow) return;
    const int face = lead->getFaceAngleFix();
    // The offset is looked up only when the facing changes, so code that edits offsets must
    // refresh current itself. With slot 1 at (1, -2, 0), a leader at (10, 10, 0) that turns to 90
    // puts its follower at (11, 8, 0).
    if (face != lastFace) {
        current = offsets[faceIndex(face)];
        const ArmaData* type = leader->m_pArmaData;
        if (!(type && type->checkInteract(eInteract_FollowersStay))) {
            follow->setFaceAngle(face);
            follow->playActMov();
        }
        lastFace = face;
    }
    follow->setLocRf3(lead->getLocRf3() + current);
}

// The bind must be in the list of objId: when the leader does not match, the follower's link is
// taken without a check.
MutualBind* MutualBind::nextIn(int32_t objId) const {
    if (leader && leader->m_mutualObjID == objId) return nextOfLeader;
    return nextOfFollower;
}

// ---- the manager ----

MutualCompositeMgr::~MutualCompositeMgr() {
    while (!m_lists.empty()) cleanBind(m_lists.begin()->second, -1);
}

MutualBind* MutualCompositeMgr::findBind(int id, int otherId) const {
    auto it = m_lists.find(id);
    if (it == m_lists.end()) return nullptr;
    for (MutualBind* b = it->second; b; b = b->nextIn(id)) {
        if ((b->leader && b->leader->m_mutualObjID == otherId) ||
            (b->follower && b->follower->m_mutualObjID == otherId))
            return b;
    }
    return nullptr;
}

void MutualCompositeMgr::AddLink(MutualObj* obj, int otherId, const LocRf3& offset, bool objLeads) {
    if (!obj) return;
    // An existing bind keeps its leader and follower; objLeads counts only for a new one.
    if (MutualBind* b = findBind(obj->m_mutualObjID, otherId)) {
        AssignDiffAll(b, offset);
        return;
    }
    CityMgr* city = CityMgr::m_sSingleton;
    auto* other = dynamic_cast<MutualObj*>(city ? city->findItemByID(otherId) : nullptr);
    if (!other || other == obj) return;
    auto* b = new MutualBind();
    b->leader = objLeads ? obj : other;
    b->follower = objLeads ? other : obj;
    b->offsets[0] = offset;
    b->ConvAllfaces();
    b->current = offset;
    b->id = m_serial++;
    // A new map entry starts as null, so the first bind of an object ends its own list.
    MutualBind*& leaderHead = m_lists[b->leader->m_mutualObjID];
    b->nextOfLeader = leaderHead;
    leaderHead = b;
    MutualBind*& followerHead = m_lists[b->follower->m_mutualObjID];
    b->nextOfFollower = followerHead;
    followerHead = b;
    b->leader->m_pComposite = this;
    b->follower->m_pComposite = this;
    engine::log("bind: object %d follows %d", int(b->follower->m_mutualObjID), int(b->leader->m_mutualObjID));
}

// Ids are read through the bind's object pointers, so both objects must still exist here.
void MutualCompositeMgr::unlinkFrom(int32_t objId, MutualBind* bind) {
    auto it = m_lists.find(objId);
    if (it == m_lists.end()) return;
    const bool asLeader = bind->leader && bind->leader->m_mutualObjID == objId;
    MutualBind* next = asLeader ? bind->nextOfLeader : bind->nextOfFollower;
    if (it->second == bind) {
        it->second = next;
    } else {
        for (MutualBind* b = it->second; b; b = b->nextIn(objId)) {
            // Neighbouring binds may hold this object in the other role, so the link to patch is
            // chosen anew for each bind.
            MutualBind*& link = (b->leader && b->leader->m_mutualObjID == objId) ? b->nextOfLeader : b->nextOfFollower;
            if (link == bind) {
                link = next;
                break;
            }
        }
    }
    // An entry never stays with an empty list: the removal loops end when the id is no longer
    // found, and Serialization reads the first bind without a null check.
    if (!it->second) {
        m_lists.erase(it);
        // No bind left: the object no longer belongs to a composite.
        MutualObj* obj = asLeader ? bind->leader : bind->follower;
        if (obj && obj->m_pComposite == this) obj->m_pComposite = nullptr;
    }
}

void MutualCompositeMgr::cleanBind(MutualBind* bind, int askerId) {
    // Without this, ForcePassiveFresh would later use the deleted bind.
    if (m_pending == bind) m_pending = nullptr;
    MutualObj* leader = bind->leader;
    MutualObj* follower = bind->follower;
    if (leader) unlinkFrom(leader->m_mutualObjID, bind);
    if (follower) unlinkFrom(follower->m_mutualObjID, bind);
    delete bind;
    // Partners are told only after the bind is gone, so a lookup made in response no longer finds
    // it. An askerId of 0 or below keeps the removal silent.
    if (askerId > 0) {
        if (leader && follower)
            engine::log("bind: object %d no longer follows %d", int(follower->m_mutualObjID),
                        int(leader->m_mutualObjID));
        for (MutualObj* o : {leader, follower})
            if (o && o->m_mutualObjID != askerId) o->TriggerOccur(12, 1, askerId, nullptr, 0);
    }
}

void MutualCompositeMgr::RemoveLink(int id, int otherId) {
    if (otherId >= 0) {
        if (MutualBind* b = findBind(id, otherId)) cleanBind(b, id);
        return;
    }
    // The list is looked up again on each pass because cleanBind erases the map entry along with
    // its last bind, which would leave the iterator invalid.
    for (auto it = m_lists.find(id); it != m_lists.end(); it = m_lists.find(id)) cleanBind(it->second, id);
}

void MutualCompositeMgr::RemoveAllSilently(int id) {
    for (auto it = m_lists.find(id); it != m_lists.end(); it = m_lists.find(id)) cleanBind(it->second, -1);
}

void MutualCompositeMgr::FreshDiff(MutualObj* obj, int otherId, const LocRf3& offset, int index) {
    if (!obj || index < 0 || index > 3) return;
    MutualBind* b = findBind(obj->m_mutualObjID, otherId);
    if (!b) return;
    b->offsets[index] = offset;
    // With the leader last seen at 90, a new offset 1 applies at the next sync, while a new offset
    // 2 waits until the leader turns to 180. Before the first sync nothing needs refreshing, since
    // that sync picks the offset itself.
    if (b->lastFace != -1 && faceIndex(b->lastFace) == index) b->current = offset;
}

MutualBind* MutualCompositeMgr::UpdatePos(MutualObj* obj) {
    if (!obj) return nullptr;
    auto it = m_lists.find(obj->m_mutualObjID);
    if (it == m_lists.end()) {
        if (obj->m_pComposite == this) obj->m_pComposite = nullptr;
        return nullptr;
    }
    MutualBind* stopped = nullptr;
    for (MutualBind* b = it->second; b; b = b->nextOfLeader) {
        MutualObj* f = b->follower;
        // The first follower that is missing, fails the field checks or has an action running ends
        // the walk; binds behind it are not moved in this call.
        if (!f || f->field(0) == 0 || f->field(5) == 1 || f->m_iAction != 0) {
            stopped = b;
            break;
        }
        if (b->leader == obj) b->SyncPos();
    }
    if (!stopped) return nullptr;
    // When obj is the leader, the bind waits in m_pending, which holds one bind, so a later one
    // replaces it. When obj is the follower, the bind goes to the caller but stays in the lists
    // and is still owned by the manager.
    if (stopped->follower != obj) {
        m_pending = stopped;
        return nullptr;
    }
    if (m_pending == stopped) m_pending = nullptr;
    return stopped;
}

void MutualCompositeMgr::ForcePassiveFresh() {
    MutualBind* b = m_pending;
    if (!b) return;
    // Cleared before the call, so that a bind parked while BindSync runs is not wiped afterwards.
    m_pending = nullptr;
    if (b->follower) b->follower->BindSync();
}

void MutualCompositeMgr::ForcePullPos(MutualBind* bind) {
    if (bind) bind->SyncPos();
}

// Rotating the new base overwrites all four slots, including those set singly through FreshDiff.
void MutualCompositeMgr::AssignDiffAll(MutualBind* bind, const LocRf3& offset) {
    if (!bind) return;
    bind->offsets[0] = offset;
    bind->ConvAllfaces();
    // The offset in use is the new one of the facing in use.
    bind->current = bind->offsets[bind->lastFace == -1 ? 0 : faceIndex(bind->lastFace)];
}

void MutualCompositeMgr::Serialization(pelmobile::MutualComposite_Mgr_infos* infos) const {
    if (!infos) return;
    pelmobile::MutualBind_Infos& reclaim = infos->stBindReclaim;
    reclaim.construct();
    if (m_pending) {
        for (int i = 0; i < 4; ++i) toRecord(reclaim.astOffset[i], m_pending->offsets[i]);
        if (m_pending->leader) {
            reclaim.iVillActive_id = m_pending->leader->m_mutualObjID;
            reclaim.iVillPassive_id = m_pending->follower ? m_pending->follower->m_mutualObjID : 0;
        }
    }
    int16_t n = 0;
    // Only the head of each list is written, so a bind can appear twice. If leader 5 took follower
    // 6 and then 7, lists 5, 6 and 7 give the pairs 5-7, 5-6 and 5-7; on loading, the repeat only
    // reassigns the offsets.
    for (const auto& [id, first] : m_lists) {
        if (n >= kMaxSaved) break;
        pelmobile::MutualBind_Infos& e = infos->astMutualBind_infos[n++];
        e.construct();
        for (int i = 0; i < 4; ++i) toRecord(e.astOffset[i], first->offsets[i]);
        e.iVillActive_id = first->leader ? first->leader->m_mutualObjID : 0;
        e.iVillPassive_id = first->follower ? first->follower->m_mutualObjID : 0;
    }
    infos->nMutualBind_infos_size = n;
}

void MutualCompositeMgr::Deserialization(const pelmobile::MutualComposite_Mgr_infos* infos) {
    if (!infos) return;
    CityMgr* city = CityMgr::m_sSingleton;
    const int n = std::min<int>(infos->nMutualBind_infos_size, kMaxSaved);
    for (int i = 0; i < n; ++i) {
        const pelmobile::MutualBind_Infos& e = infos->astMutualBind_infos[i];
        auto* leader = dynamic_cast<MutualObj*>(city ? city->findItemByID(e.iVillActive_id) : nullptr);
        if (!leader) break;
        AddLink(leader, e.iVillPassive_id, fromRecord(e.astOffset[0]), true);
        // AddLink has filled slots 1 to 3 by rotation; the saved values replace them because
        // FreshDiff may have set them individually. The lookup finds nothing when AddLink could
        // not find the follower.
        if (MutualBind* b = findBind(e.iVillActive_id, e.iVillPassive_id))
            for (int k = 1; k < 4; ++k) b->offsets[k] = fromRecord(e.astOffset[k]);
    }
}
