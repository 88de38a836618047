// An object's own bindings, its animation-end notice, the safe-area watch, the stage notices and
// its record round trip.
#include "tests/game_mutual/MutualFixture.h"

#include "Protocol/SaveRecords.h"

namespace mutual_test {
namespace {

class ObjectTest : public MutualFixture {
protected:
    // An object whose node has the movement "swing" (variant 2, facing 0).
    TestMutual* lever(int id, const ArmaData* t, const LocRf3& at) {
        // The file is written and registered once per test; a second lever in the same test reuses
        // it.
        if (!leverLoaded) {
            put("arma/lever.ExportJson",
                R"({"format": "isogame-armature", "version": 1, "textures": [],
 "armatures": [{"name": "lever", "bones": [{"name": "root", "displays": []}]}],
 "animations": [{"name": "lever",
   "movements": [{"name": "swing#0#2", "frames": 30, "loop": true},
                 {"name": "rozuz#0#1", "frames": 10, "loop": false}]}]})");
            EXPECT_TRUE(engine::ArmatureDataManager::getInstance()->addArmatureFileInfo("arma/lever.ExportJson"));
            leverLoaded = true;
        }
        // Made without the fixture's usual node, since the node here has to come from the "lever"
        // armature to have its movements.
        TestMutual* o = object(id, t, {}, false);
        MapObjArmature* n = MapObjArmature::create("lever", view);
        EXPECT_NE(n, nullptr);
        // The extra reference keeps the node alive for the test, and the entry in nodes lets
        // TearDown stop its actions.
        n->retain();
        nodes.push_back(n);
        n->setLocRf3(at);
        o->setArma(n);
        return o;
    }
    bool leverLoaded = false;
};

TEST_F(ObjectTest, ColliderAnimationNameAndDisturbanceBindings) {
    TestMutual* o = object(1, &type(0), LocRf3(2, 2, 0));
    o->aoState(1, 0, 1);
    // A corner above 999 takes the type's corner.
    ASSERT_TRUE(call(o, "nAdjustCollider", "IIII", {1000, 5, 2, 3}));
    // The corner is replaced as a whole: x is 1000, so y becomes -2 although 5 is in range. The
    // size 2 by 3 is kept as passed.
    EXPECT_EQ(o->m_stDynCollider, LocRect(-1, -2, 2, 3));
    ASSERT_TRUE(call(o, "nAdjustCollider", "IIII", {3, 4, 5, 6}));
    EXPECT_EQ(o->m_stDynCollider, LocRect(3, 4, 5, 6));

    ASSERT_TRUE(call(o, "nAnimeName", "S", {}, nullptr, {"swing"}));
    EXPECT_EQ(o->getArma()->getCurrentActName(), "swing");
    EXPECT_EQ(callText(o, "sGetAnimeName"), "swing");
    ASSERT_TRUE(call(o, "nAnimeCallback", "", {}));
    // The name reads as empty once a callback has been asked for, even though "swing" was the last
    // one set.
    EXPECT_EQ(callText(o, "sGetAnimeName"), "");
    // The movement's end: interrupt 14 one step later, 0 when it was the asked one.
    EXPECT_TRUE(o->ArmaAnimEvent("swing#0#1"));
    // The request is used up by the first end event, which is why the same event returns false
    // below.
    EXPECT_FALSE(o->m_nAnimeCallback);
    ASSERT_EQ(o->interrupts.size(), 1u);
    // The fields are type, delay, sender and parameter.
    EXPECT_EQ(o->interrupts[0], (TestActor::Interrupt{14, 1, 0, 0}));
    EXPECT_FALSE(o->ArmaAnimEvent("swing#0#1"));  // no callback asked: nothing
    EXPECT_EQ(o->interrupts.size(), 1u);

    // Disturbance indexes outside the lists are ignored.
    auto site = std::make_unique<DISTURB_SITE_ITEM>();
    o->loadDisturb(std::move(site));
    // Cleared so that the checks below see only what the binding does, not what loading left
    // behind.
    o->m_bDisturbPending = false;
    ASSERT_TRUE(call(o, "nDisturbSet", "SIS", {3}, nullptr, {"site", "seal"}));
    ASSERT_TRUE(call(o, "nDisturbSet", "SIS", {-1}, nullptr, {"site", "seal"}));
    // Index 0 exists in the site list, but no grid was loaded, so it is out of range here.
    ASSERT_TRUE(call(o, "nDisturbSet", "SIS", {0}, nullptr, {"grid", "seal"}));
    EXPECT_FALSE(o->m_bDisturbPending);
    ASSERT_TRUE(call(o, "nDisturbSet", "SIS", {0}, nullptr, {"site", "seal"}));
    // The binding only puts the site in a waiting state and raises the pending flag; neither
    // "seal" nor "open" reaches a final state in the call itself.
    EXPECT_EQ(o->m_siteDisturb[0]->state, DISTURB_SITE_ITEM::kWaitClose);
    EXPECT_TRUE(o->m_bDisturbPending);
    ASSERT_TRUE(call(o, "nDisturbSet", "SIS", {0}, nullptr, {"site", "open"}));
    EXPECT_EQ(o->m_siteDisturb[0]->state, DISTURB_SITE_ITEM::kWaitOpen);

    // The interrupt position comes back on the ground (the controller's conversion keeps x, y).
    o->m_linkSkillVar[10] = 25000;
    o->m_linkSkillVar[11] = -5000;
    o->m_linkSkillVar[12] = 30000;
    ASSERT_TRUE(call(o, "nConvRF2Loc", "", {}));
    EXPECT_EQ(o->m_linkSkillVar[10], 25000);
    EXPECT_EQ(o->m_linkSkillVar[11], -5000);
    EXPECT_EQ(o->m_linkSkillVar[12], 0);
    // 106 is not a binding; the base still answers its own names.
    EXPECT_FALSE(call(o, "nSomethingElse", "", {}));
    int32_t platform = 0;
    ASSERT_TRUE(call(o, "iCurPlatform", "", {}, &platform));
    EXPECT_EQ(platform, 3);
}

TEST_F(ObjectTest, AWatchedObjectLeavingTheSafeAreaIsToldOnce) {
    const engine::Rect safe(0, 0, 20, 20);  // the cells of the whole 20 x 20 grid
    mgr->SetGridSafeRect(&safe);
    const ArmaData& watched = type(eInteract_SafeArea);
    TestMutual* o = object(1, &watched, LocRf3(0, 0, 0));
    TestMutual* unwatched = object(2, &type(0), LocRf3(0, 0, 0));
    o->aoState(1, 0, 1);
    unwatched->aoState(1, 0, 1);
    o->getArma()->setLocRf3(LocRf3(5, 5, 0));
    // Both objects are on the map, but only the one whose type has the safe-area bit is watched.
    ASSERT_EQ(mgr->getWatched().size(), 1u);
    mgr->UpdateStep();
    EXPECT_TRUE(o->interrupts.empty());

    // Keeps the interrupt from the base class, so the object's state is not changed by handling
    // it.
    o->deliver = false;
    o->getArma()->setLocRf3(LocRf3(40, 40, 0));
    unwatched->getArma()->setLocRf3(LocRf3(40, 40, 0));
    mgr->UpdateStep();
    // The second step must add nothing, although the object is still outside at (40, 40).
    mgr->UpdateStep();
    ASSERT_EQ(o->interrupts.size(), 1u);
    EXPECT_EQ(o->interrupts[0].type, 19);
    EXPECT_TRUE(unwatched->interrupts.empty());
    // Back on the map anew, it is watched again.
    o->aoState(0, 1, 0);
    o->aoState(1, 0, 0);
    mgr->UpdateStep();
    EXPECT_EQ(o->interrupts.size(), 2u);
}

TEST_F(ObjectTest, ChapterAndNewspaperNoticesReachTheirObjects) {
    TestMutual* started = object(1, &type(0));
    TestMutual* idle = object(2, &type(0));
    // Bit 0x10 is what makes the chapter notice pick this object; the other one never gets it.
    started->aoState(0x10, 0, 1);
    started->deliver = idle->deliver = false;
    mgr->chapterNotice();
    ASSERT_EQ(started->interrupts.size(), 1u);
    EXPECT_EQ(started->interrupts[0], (TestActor::Interrupt{8, 0, 0, 0}));
    EXPECT_TRUE(idle->interrupts.empty());

    // The report's objects run their interrupt phase with the report's id as the sender.
    script("news", R"(local g = function(n) return cppZanExchange("g", n) end
if g("CalcMode") == 3 then
  cppZanExchange("s", "linkSkillVar0", g("iInterruptID") * 100 + g("iInterruptType"))
end
return 1)");
    idle->SetLuaPath("news", nullptr);
    TABLOID_INFO report;
    report.newsID = 6;
    // Id 77 belongs to no object and must be skipped without disturbing object 2.
    report.noticeMutual = {2, 77};
    mgr->tabloidNotice(&report);
    // This works although deliver is still false, so the result does not depend on the forwarding
    // in TestMutual::TriggerOccur.
    EXPECT_EQ(idle->m_linkSkillVar[0], 607);
}

TEST_F(ObjectTest, AnObjectsRecordComesBack) {
    const ArmaData& t = type(0);
    TestMutual* o = lever(1, &t, LocRf3(3, 4, 0));
    o->aoState(1, 0, 1);
    o->m_iLastEffectID = 12;
    o->m_iLifeSESign = MutualObj::kLifeArmed | MutualObj::kLifeHitPlayed;
    o->m_iMulAnimeState = 4;
    o->m_nAnimeCallback = true;
    o->m_szAnimeName = std::string(140, 'a');  // cut to 127 characters
    o->m_szSelectName = "lift";
    o->m_stDynCollider = LocRect(1, 2, 3, 4);
    o->m_stStartPos = LocRf3(3, 4, 0);
    o->m_stEndxPos = LocRf3(7, 8, 1);
    o->m_iMoveMode = 3;
    o->m_fMoveMidZ = 2.5f;
    o->m_iTypeID = 31;
    o->m_nMoveFaceReset = true;
    o->getArma()->setFaceAngle(0);
    o->getArma()->playActMov("swing", 2);
    // The record through its packed form.
    const pelmobile::Villager_Serialize_Infos saved = o->Serialization();
    std::vector<uint8_t> buf(1 << 16);
    // Packing stores the number of bytes written here, and unpacking takes that as its length
    // rather than the whole buffer.
    uint64_t used = 0;
    ASSERT_EQ(saved.packTLV(buf.data(), buf.size(), &used, true), 0);
    pelmobile::Villager_Serialize_Infos r;
    r.construct();
    ASSERT_EQ(r.unpackTLV(buf.data(), used, nullptr), 0);
    EXPECT_EQ(r.iFaceAngle, 0);
    EXPECT_STREQ(r.szArma_movName, "swing");
    EXPECT_EQ(r.iArma_actId, 2);

    // The second object has another id and a node at the origin, so a matching value below must
    // have come from the record.
    TestMutual* back = lever(2, &t, {});
    back->Deserialization(r);
    EXPECT_EQ(back->m_iLastEffectID, 12);
    EXPECT_EQ(back->m_iLifeSESign, MutualObj::kLifeArmed | MutualObj::kLifeHitPlayed);
    EXPECT_EQ(back->m_iFaceAngle, 0);
    EXPECT_EQ(back->getArma()->getFaceAngleFix(), 0);
    EXPECT_EQ(back->m_iMulAnimeState, 4);
    EXPECT_TRUE(back->m_nAnimeCallback);
    // The 140 letters set above come back as 127.
    EXPECT_EQ(back->m_szAnimeName, std::string(127, 'a'));
    EXPECT_EQ(back->m_szSelectName, "lift");
    EXPECT_EQ(back->m_stDynCollider, LocRect(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(back->m_stEndxPos.y, 8.f);
    EXPECT_EQ(back->m_iMoveMode, 3);
    EXPECT_FLOAT_EQ(back->m_fMoveMidZ, 2.5f);
    EXPECT_EQ(back->m_iTypeID, 31);
    EXPECT_TRUE(back->m_nMoveFaceReset);
    // Field 0 is the on-map part of the state, set by aoState(1, 0, 1) before saving.
    EXPECT_EQ(back->field(0), 1);
    // The saved movement resumes because the callback was waiting.
    EXPECT_EQ(back->getArma()->getCurrentActName(), "swing");
    EXPECT_FLOAT_EQ(back->getArma()->getLocRf3().x, 3.f);
}

TEST_F(ObjectTest, ARestoredDeadObjectPlaysItsRozuzMovement) {
    const ArmaData& t = type(0);
    TestMutual* o = lever(1, &t, LocRf3(3, 4, 0));
    o->aoState(1, 0, 1);
    o->m_iRozuzType = 3;
    o->getArma()->setFaceAngle(180);  // saved as the object's facing
    const pelmobile::Villager_Serialize_Infos r = o->Serialization();
    TestMutual* back = lever(2, &t, {});
    back->Deserialization(r);
    EXPECT_EQ(back->m_iRozuzType, 3);
    EXPECT_EQ(back->getArma()->getFaceAngleFix(), 180);
    // No callback was waiting and no movement was playing when the record was made, so the
    // restored m_iRozuzType selects this one. The name is reported without its "#0#1" ending.
    EXPECT_EQ(back->getArma()->getCurrentActName(), "rozuz");
}

TEST_F(ObjectTest, AClonesTakeTheirSourcesPlaceScriptsAndType) {
    const ArmaData& t = type(0);
    TestMutual* src = object(1, &t, LocRf3(1, 2, 0));
    src->m_iTypeID = 31;
    src->m_iFaceAngle = 180;
    src->m_stStartPos = LocRf3(1, 2, 0);
    src->SetLuaPath("trap", "common");
    src->m_strTalks = "hi";
    src->m_personDelays = {{4, 2}};
    // Clones are made outside the manager, so the test owns them.
    auto clone = std::make_unique<TestMutual>(0, 0);
    // A type of 0 keeps the source's type id and row; another value replaces them, as with 999
    // below.
    clone->Clone(50, src, 0);
    EXPECT_EQ(clone->m_mutualObjID, 50);
    EXPECT_EQ(clone->m_pArmaData, &t);
    EXPECT_EQ(clone->m_iTypeID, 31);
    EXPECT_EQ(clone->m_iFaceAngle, 180);
    EXPECT_STREQ(clone->m_szLuaPath, "game_field/luaVill/trap.lua");
    EXPECT_STREQ(clone->m_szLuaPath2, "game_field/luaVill/common.lua");
    EXPECT_EQ(clone->m_iLuaId, 1);
    EXPECT_EQ(clone->m_strTalks, "hi");
    EXPECT_EQ(clone->m_personDelays.size(), 1u);
    EXPECT_EQ(clone->getReplicaID(), 1);
    // A type the type table lacks leaves the clone without a row.
    auto other = std::make_unique<TestMutual>(0, 0);
    other->Clone(51, src, 999);
    // The source's row is not used as a fallback, and without a row the gender stays 0.
    EXPECT_EQ(other->m_pArmaData, nullptr);
    EXPECT_EQ(other->m_iTypeID, 999);
    EXPECT_EQ(other->m_gender, 0);
}

TEST_F(ObjectTest, ANewNodeTakesThePlaceFacingMovementAndColourOfItsObject) {
    struct Case {
        int kind, face, interact;
        bool clickable;
        int16_t preset;
        const char* movement;
    };
    // Row by row: a clickable object with a selection circle gets the click-wait colour, the
    // keep-colour bit suppresses it even when clickable, a placed character that is not clickable
    // gets none, and a walker gets the villager colour but no starting movement.
    const Case cases[] = {
        {VillagerBase::kVill_Prop, 90, eInteract_SelectCircle, true, MapObjShader::kCol_ClickWait, "idle"},
        {VillagerBase::kVill_Prop, -1, eInteract_KeepColour, true, 0, "idle"},
        {VillagerBase::kVill_PlacedCharacter, 180, 0, false, 0, "idle"},
        {VillagerBase::kVill_Walker, 0, 0, false, MapObjShader::kCol_Villager, ""},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        TestMutual* o = object(id++, &type(c.interact), {}, true, c.kind);
        o->m_iFaceAngle = c.face;
        o->m_stStartPos = LocRf3(2, 3, 0);
        // 5 is the on-map bit 1 plus the clickable bit 4.
        o->aoState(c.clickable ? 5 : 1, 0, 1);
        o->ArmaCreateInit();
        MapObjArmature* n = o->getArma();
        EXPECT_EQ(n->getShaderColumn(), c.preset);
        EXPECT_EQ(n->getCurrentActName(), c.movement);
        if (c.kind != VillagerBase::kVill_Walker) {
            EXPECT_FLOAT_EQ(n->getLocRf3().y, 3.f);
            // A facing of -1 means none was given, and the node then stands at 0.
            EXPECT_EQ(n->getFaceAngleFix(), c.face == -1 ? 0 : c.face);
            EXPECT_TRUE(o->m_nMoveFaceReset);
        }
    }
}

}  // namespace
}  // namespace mutual_test
