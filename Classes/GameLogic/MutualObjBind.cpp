// The names the interactive objects answer to beside the actor base's (ids 100 to 130).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/MutualCompositeMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "GameRender/Map/Path/MapSiteNode.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"

namespace {

// These ids link three places: the name table below, ConvVariable for 108 and 119, and
// ConvRemoteCall for the others. A new id needs a table entry and a case in one of the two
// methods, or the request passes on to the base. 106 is not used here.
enum BindId : int16_t {
    kEffectController = 100,
    kEffectRelativePos = 101,
    kEffectTargetSite = 102,
    kEffectRemove = 103,
    kEffectSound = 104,
    kNPCTrackSound = 105,
    kAnimeCallback = 107,
    kMulAnimeState = 108,
    kAnimeName = 109,
    kGetAnimeName = 110,
    kObjMove = 111,
    kObjSetFace = 112,
    kSelectName = 113,
    kSetLocRF = 114,
    kSetLocRFByCharid = 115,
    kSetLocRFByTargetSite = 116,
    kSuicide = 117,
    kDisturbSet = 118,
    kGetObjGender = 119,
    kBindAnObj = 120,
    kBindFreshOffset = 121,
    kAdjustCollider = 122,
    kSetZoffset = 123,
    kPushSoulEffect = 124,
    kAppearSoul = 125,
    kOpacityZero = 126,
    kCreateArma = 127,
    kObjSetEdge = 128,
    kConvRF2Loc = 129,
    kEventInteractiveCombo = 130,
};

struct NamedId {
    const char* name;
    int16_t id;
};

// OptimizeInitBind copies these pairs into the stage's table. The spelling is what scripts use, so
// changing a string breaks the scripts that call it.
constexpr NamedId kNames[] = {
    {"iEffectController", kEffectController},
    {"iEffectRelativePos", kEffectRelativePos},
    {"iEffectTargetSite", kEffectTargetSite},
    {"nEffectRemove", kEffectRemove},
    {"nEffectSound", kEffectSound},
    {"nNPCTrackSound", kNPCTrackSound},
    {"nAnimeCallback", kAnimeCallback},
    {"MulAnimeState", kMulAnimeState},
    {"nAnimeName", kAnimeName},
    {"sGetAnimeName", kGetAnimeName},
    {"nObjMove", kObjMove},
    {"nObjSetFace", kObjSetFace},
    {"nSelectName", kSelectName},
    {"nSetLocRF", kSetLocRF},
    {"nSetLocRFByCharid", kSetLocRFByCharid},
    {"nSetLocRFByTargetSite", kSetLocRFByTargetSite},
    {"nSuicide", kSuicide},
    {"nDisturbSet", kDisturbSet},
    {"GetObjGender", kGetObjGender},
    {"nBindAnObj", kBindAnObj},
    {"nBindFreshOffset", kBindFreshOffset},
    {"nAdjustCollider", kAdjustCollider},
    {"nSetZoffset", kSetZoffset},
    {"nPushSoulEffect", kPushSoulEffect},
    {"nAppearSoul", kAppearSoul},
    {"nOpacityZero", kOpacityZero},
    {"nCreateArma", kCreateArma},
    {"nObjSetEdge", kObjSetEdge},
    {"nConvRF2Loc", kConvRF2Loc},
    {"nEventInteractiveCombo", kEventInteractiveCombo},
};

// Writes through the pointer, so the caller must supply storage for an int32_t. Text results work
// differently: they replace the pointer itself.
void setInt(void*& result, int32_t v) { *static_cast<int32_t*>(result) = v; }

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would typically give -25536.
int16_t clampShort(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

const MapSiteNode* siteOf(MapSiteLinkMgr* links, int32_t id) { return links ? links->find_node(id) : nullptr; }

}  // namespace

void MutualObj::OptimizeInitBind() {
    CityMgr* city = CityMgr::m_sSingleton;
    // The table belongs to the stage hub, so this must run after the hub exists; before that it
    // registers nothing.
    if (!city) return;
    LuaBindNameTable& table = city->getBindNames();
    for (const NamedId& n : kNames) table.insertName(n.name, n.id);
}

// Hands out the address of the member itself, so a write through it changes the object directly.
// The gender is marked read-only. Capacity 0 goes with these plain numbers, and both output
// pointers may be null.
bool MutualObj::ConvVariable(int16_t id, const char* name, void*& value, bool* writable, size_t* capacity) {
    switch (id) {
        case kMulAnimeState:
            value = &m_iMulAnimeState;
            if (writable) *writable = true;
            break;
        case kGetObjGender:
            value = &m_gender;
            if (writable) *writable = false;
            break;
        default: return VillagerBase::ConvVariable(id, name, value, writable, capacity);
    }
    if (capacity) *capacity = 0;
    return true;
}

// False means the arguments did not fit the expected types, where I, F and S stand for integer,
// float and string. A well-formed call whose target is absent, such as an unknown site or a
// missing armature, returns true and does nothing, so the script carries on.
bool MutualObj::ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args) {
    MapObjArmature* node = getArma();
    BattleRecord* battle = m_pCity ? m_pCity->getBattleRecord() : nullptr;
    switch (id) {
        case kEffectController:
            if (!args.Accepts("IFFF")) return false;
            // The position is passed on unchanged, so the special values of setEffect apply: (0,
            // 0, 0) means the object's own place, and a z of -10000 or less means no position.
            setInt(result, setEffect(args.Int(0), LocRf3(args.Float(1), args.Float(2), args.Float(3))));
            return true;
        case kEffectRelativePos: {
            if (!args.Accepts("IFFF")) return false;
            // The offset is added to the armature's position: at (5, 2, 0), an offset of (1, 0, 3)
            // plays the effect at (6, 2, 3).
            const LocRf3 p = node ? node->getLocRf3() : LocRf3();
            setInt(result, setEffect(args.Int(0), p + LocRf3(args.Float(1), args.Float(2), args.Float(3))));
            return true;
        }
        case kEffectTargetSite: {
            if (!args.Accepts("II")) return false;
            const MapSiteNode* site = siteOf(m_MapSL, args.Int(1));
            // An unknown site gives -1 without calling setEffect, so the remembered effect is left
            // as it was.
            setInt(result, site ? setEffect(args.Int(0), site->locRf3) : -1);
            return true;
        }
        case kEffectRemove:
            if (!args.Accepts("I")) return false;
            EffectPlayMgr::getInstance()->stop(args.Int(0));
            return true;
        case kEffectSound:
        case kNPCTrackSound:
            if (!args.Accepts("S")) return false;
            // Both names share the object's one sound slot, so a track sound replaces an effect
            // sound and the other way round. Only the channel and flags differ.
            setEffectSound(args.Str(0), id == kEffectSound);
            return true;
        case kAnimeCallback:
            // Set directly for the case where no action change is pending. The delayed bit covers
            // the other case: ArmaAnimEvent ignores events until OverlapActions has run, and that
            // arms the wait again.
            m_nAnimeCallback = true;
            m_nDelayOverlapAction |= kOverlapCallback;
            return true;
        case kAnimeName:
            if (!args.Accepts("S")) return false;
            // An object whose field 0 is 0, or one without an armature, ignores the name but still
            // reports success.
            if (field(0) != 0 && node) {
                m_szAnimeName = args.Str(0);
                m_nDelayOverlapAction |= kOverlapAnime;
                // The name is stored at once and only the playing is deferred, so of several
                // requests made while an action is pending the last one is played.
                if (!(m_nDelayOverlapAction & kOverlapActionPending)) setAnimation();
            }
            return true;
        case kGetAnimeName:
            // Gives empty text while an animation event is awaited, and the name once the wait is
            // over. The pointer leads into m_szAnimeName, so it holds only until that string
            // changes or the object goes.
            m_animeResult = m_nAnimeCallback ? "" : m_szAnimeName.c_str();
            result = const_cast<char*>(m_animeResult);
            return true;
        // The first two integers decide how the rest is read: kind 5 takes a site id, kinds 1 to 4
        // take three floats, and other kinds take nothing more. Modes 4 and 5 also need a height.
        case kObjMove: {
            if (!args.Accepts("II")) return false;
            const int32_t mode = args.Int(0);
            const int32_t kind = args.Int(1);
            float a = 0.f, b = 0.f, c = 0.f, midZ = 0.f;
            int32_t site = -1;
            if (kind == 5) {
                if (!args.Accepts("III")) return false;
                site = args.Int(2);
            } else if (kind >= 1 && kind <= 4) {
                if (!args.Accepts("IIFFF")) return false;
                a = args.Float(2);
                b = args.Float(3);
                c = args.Float(4);
            }
            if (mode == 4 || mode == 5) {
                // The height is the sixth argument whatever the kind. Without a float there, the
                // call ends here and no move starts.
                if (!args.Has(5, 'F')) return args.Accepts("IIFFFF");
                midZ = args.Float(5);
            }
            if (field(0) != 0 && node) setMove(mode, kind, a, b, c, midZ, site);
            return true;
        }
        case kObjSetFace:
            if (!args.Accepts("I")) return false;
            setFace(args.Int(0));
            return true;
        case kSelectName:
            if (!args.Accepts("S")) return false;
            m_szSelectName = args.Str(0);
            return true;
        case kSetLocRF:
            if (!args.Accepts("FFF")) return false;
            // The start position is kept even without an armature; ArmaCreateInit applies it later
            // to objects placed like props.
            m_stStartPos = LocRf3(args.Float(0), args.Float(1), args.Float(2));
            if (node) node->setLocRf3(m_stStartPos);
            return true;
        case kSetLocRFByCharid: {
            if (!args.Accepts("I")) return false;
            VillagerBase* other = m_pVM ? m_pVM->FindVillByID(args.Int(0)) : nullptr;
            // If the other actor or its armature is missing, both the stored start position and
            // the current place stay unchanged.
            if (other && other->getArma()) {
                m_stStartPos = other->getArma()->getLocRf3();
                if (node) node->setLocRf3(m_stStartPos);
            }
            return true;
        }
        case kSetLocRFByTargetSite: {
            if (!args.Accepts("I")) return false;
            if (const MapSiteNode* site = siteOf(m_MapSL, args.Int(0))) {
                m_stStartPos = site->locRf3;
                if (node) node->setLocRf3(m_stStartPos);
            }
            return true;
        }
        case kSuicide: TriggerOccur(2, 1, 0, nullptr, 0); return true;
        case kDisturbSet: {
            if (!args.Accepts("SIS")) return false;
            // Only the exact word "seal" gives 0xFE; any other word gives 1.
            const uint8_t state = std::strcmp(args.Str(2), "seal") == 0 ? 0xFE : 1;
            const int32_t index = args.Int(1);
            if (std::strcmp(args.Str(0), "site") == 0) {
                // An index outside the list is ignored with a true result, and setDisturbPending
                // is not reached. It is called only after an entry has been written.
                if (index < 0 || size_t(index) >= m_siteDisturb.size()) return true;
                m_siteDisturb[size_t(index)]->state = state;
            } else if (std::strcmp(args.Str(0), "grid") == 0) {
                if (index < 0 || size_t(index) >= m_gridDisturb.size()) return true;
                m_gridDisturb[size_t(index)]->state = state;
            } else {
                return true;
            }
            setDisturbPending();
            return true;
        }
        case kBindAnObj: {
            // The offset is required by the argument check for all three words, though "unlink"
            // does not use it. "mainlink" and "tolink" differ only in the last flag given to
            // AddLink, and an unknown word changes nothing.
            if (!args.Accepts("SIFFF")) return false;
            MutualCompositeMgr* composite = m_pMgr ? m_pMgr->getCompositeMgr() : nullptr;
            if (!composite) return true;
            const LocRf3 offset(args.Float(2), args.Float(3), args.Float(4));
            const char* word = args.Str(0);
            if (std::strcmp(word, "mainlink") == 0) composite->AddLink(this, args.Int(1), offset, true);
            else if (std::strcmp(word, "tolink") == 0) composite->AddLink(this, args.Int(1), offset, false);
            else if (std::strcmp(word, "unlink") == 0) composite->RemoveLink(m_mutualObjID, args.Int(1));
            return true;
        }
        case kBindFreshOffset: {
            if (!args.Accepts("IIFFF")) return false;
            if (MutualCompositeMgr* composite = m_pMgr ? m_pMgr->getCompositeMgr() : nullptr)
                composite->FreshDiff(this, args.Int(0), LocRf3(args.Float(2), args.Float(3), args.Float(4)),
                                     args.Int(1));
            return true;
        }
        case kAdjustCollider: {
            if (!args.Accepts("IIII")) return false;
            LocRect rect(clampShort(args.Int(0)), clampShort(args.Int(1)), clampShort(args.Int(2)),
                         clampShort(args.Int(3)));
            // A value above 999 in either coordinate takes both corner values from the type, while
            // width and height stay the script's. With a type corner of (-1, -1), the arguments
            // (1000, 5, 2, 3) give (-1, -1, 2, 3).
            if (args.Int(0) > 999 || args.Int(1) > 999) {
                // The type's corner; without a type row the corner is the cell itself.
                rect.x = m_pArmaData ? m_pArmaData->collideLocRect.x : 0;
                rect.y = m_pArmaData ? m_pArmaData->collideLocRect.y : 0;
            }
            // Takes effect at the next GridSearch. A width below 1 stored here returns the object
            // to its type's collider.
            m_stDynCollider = rect;
            return true;
        }
        case kSetZoffset:
            if (!args.Accepts("I")) return false;
            if (node) node->setZOrderOffset(args.Int(0));
            return true;
        case kPushSoulEffect:
            if (!args.Accepts("I")) return false;
            if (battle) battle->PushSoul(this, args.Int(0));
            return true;
        case kAppearSoul:
            if (battle) battle->AppearSoul(m_mutualObjID);
            return true;
        case kOpacityZero:
            if (node) node->setOpacity(0);
            return true;
        case kCreateArma: return true;
        case kObjSetEdge:
            if (!args.Accepts("FF")) return false;
            setEdgeParam(args.Float(0), args.Float(1));
            return true;
        case kConvRF2Loc: {
            // Slots 10 to 12 hold coordinates in ten-thousandths, so 125000 is read as 12.5. The
            // point is converted in place, then x and y go back to their slots and the third
            // becomes 0. Without a battle record the conversion is skipped, but the slots are
            // still rewritten.
            LocRf3 p(float(m_linkSkillVar[10]) / 10000.f, float(m_linkSkillVar[11]) / 10000.f,
                     float(m_linkSkillVar[12]) / 10000.f);
            if (battle) battle->ConvertRf3toRf2(p);
            m_linkSkillVar[10] = scaledCoordinate(p.x);
            m_linkSkillVar[11] = scaledCoordinate(p.y);
            m_linkSkillVar[12] = 0;
            return true;
        }
        case kEventInteractiveCombo:
            if (!args.Accepts("S")) return false;
            // The two words set separate bits, so "click" and "event" together give 3 and
            // repeating a word adds nothing. AsoStateChanged clears them when field 0 drops to 0.
            if (std::strcmp(args.Str(0), "click") == 0) m_nMultiKills |= 1u;
            else if (std::strcmp(args.Str(0), "event") == 0) m_nMultiKills |= 2u;
            return true;
        default: return VillagerBase::ConvRemoteCall(id, name, result, args);
    }
}
