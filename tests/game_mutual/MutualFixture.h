/*
 * Sets up a stage in which interactive objects can be driven without a real renderer, sound player
 * or battle screen. The hooks that would reach those are overridden to store their arguments, so a
 * test acts on an object and then reads what was stored. A typical test takes a type row, makes an
 * object from it, sets its state with aoState and calls bindings by name through RemoteCall. The
 * helpers at the end pack the arguments for those calls and fetch the results. Setup builds on the
 * base fixture, and teardown undoes it in the opposite direction.
 */
#pragma once
// Interactive objects with render nodes under their manager: the stage hub holds the manager, a
// selection circle that records what it is asked, and the actor fixtures' fakes. Objects record
// the sounds they play and (when asked) the interrupts they receive.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualCompositeMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "tests/game_actor/NodeFixture.h"

namespace mutual_test {

using actor_test::call;
using actor_test::TestActor;

class TestMutual : public MutualObj {
public:
    using MutualObj::MutualObj;
    // Records before forwarding, so an interrupt is seen even when deliver is false and the base
    // never handles it. The position is not kept.
    void TriggerOccur(int32_t type, int32_t delay, int32_t from, const LocRf3* pos, int32_t para) override {
        interrupts.push_back({type, delay, from, para});
        if (deliver) MutualObj::TriggerOccur(type, delay, from, pos, para);
    }
    std::vector<TestActor::Interrupt> interrupts;
    bool deliver = true;
    std::vector<std::string> sounds;
    std::vector<int> stops;
    bool stopAccepted = true;
    // Goes up by one with each sound, so the first gets 17 and the second 18, and an entry in
    // stops can be matched to its sound.
    unsigned char nextHandle = 17;

protected:
    unsigned char playSound(const char* name, int channel, unsigned flags) override {
        sounds.push_back(name);
        return nextHandle++;
    }
    bool stopSound(int handle) override {
        stops.push_back(handle);
        return stopAccepted;
    }
};

class RecordingCircle : public RedCircle {
public:
    struct Shown {
        bool visible;
        float radius;
        int mode;
    };
    std::vector<Shown> shown;
    std::vector<bool> prejudges;
    int freshes = 0;
    void setCircleVisible(bool visible, float radius, const engine::Vec2&, int mode) override {
        shown.push_back({visible, radius, mode});
    }
    void updatePrejudge(bool relative) override { prejudges.push_back(relative); }
    void freshPosition() override { ++freshes; }
    // Reflects the last request only, and is false before the first one.
    bool visible() const { return !shown.empty() && shown.back().visible; }
};

class BattleLog : public actor_test::FakeBattle {
public:
    std::vector<std::pair<int, int>> ruins;  // (object id, kind)
    std::vector<int> tips;
    // A call without an object is logged with id -1.
    void RuinObjDialog(VillagerBase* obj, int kind, VillagerBase*) override {
        ruins.emplace_back(obj ? obj->m_mutualObjID : -1, kind);
    }
    void SetCricleTips(VillagerBase* obj) override { tips.push_back(obj ? obj->m_mutualObjID : -1); }
};

class MutualFixture : public actor_test::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        city->setBattleRecord(&log);
        circlePtr = std::make_unique<RecordingCircle>();
        circle = circlePtr.get();
        mgr = new MutualObjMgr();
        city->setMutualObjMgr(mgr);
        // The manager gets a plain pointer; the fixture keeps ownership of the circle.
        mgr->setRedCircle(circlePtr.get());
        MutualObj::OptimizeInitBind();
    }
    void TearDown() override {
        // Running moves hold their nodes.
        for (MapObjArmature* n : nodes) n->stopAllActions();
        // The manager goes before the circle, because it was handed a plain pointer to it.
        delete mgr;
        city->setMutualObjMgr(nullptr);
        circlePtr.reset();
        NodeFixture::TearDown();
    }
    // An object of the manager with a node at the position (none when withNode is false).
    TestMutual* object(int id, const ArmaData* type, const LocRf3& at = {}, bool withNode = true,
                       int kind = VillagerBase::kVill_Prop) {
        // The new object is handed to the manager's list, and the fixture never deletes it itself.
        auto* o = new TestMutual(id, kind);
        o->m_pArmaData = type;
        mgr->AddToAllList(o);
        if (withNode) nodeFor(o, at);
        return o;
    }
    // A type row with the interact bits.
    ArmaData& type(int interactBits, int dmgSound = 0) {
        types.emplace_back();
        ArmaData& t = types.back();
        t.interact = interactBits;
        t.dmgSound = dmgSound;
        t.movInit = "idle";
        t.movSelect = "pick";
        t.collideLocRect = LocRect(-1, -2, 4, 4);
        return t;
    }

    MutualObjMgr* mgr = nullptr;
    // Made once the stage hub exists (its empty selection is an actor).
    std::unique_ptr<RecordingCircle> circlePtr;
    RecordingCircle* circle = nullptr;
    BattleLog log;
    // A list, because objects keep the address of their row: adding another row must not move the
    // earlier ones.
    std::list<ArmaData> types;
};

inline void expectAt(const LocRf3& p, const LocRf3& q) {
    EXPECT_FLOAT_EQ(p.x, q.x);
    EXPECT_FLOAT_EQ(p.y, q.y);
    EXPECT_FLOAT_EQ(p.z, q.z);
}

// A remote call with a string result.
inline std::string callText(VillagerBase* a, const char* name) {
    actor_test::CallArgs c(name, "", {});
    int32_t store = 0;
    // A binding that returns text repoints out, while an integer result lands in store. Comparing
    // the pointer with &store therefore tells the two apart without reading anything as text.
    void* out = &store;
    if (!a->RemoteCall(name, out, c.args)) return "<failed>";
    return out == &store ? "<no text>" : static_cast<const char*>(out);
}

// A remote call with float arguments (signature letters 'F') mixed with integers and texts.
struct MixedArgs {
    // The entries of args.values point into the arrays below, so this object must stay in place
    // and outlive the call that uses it.
    LuaCallArgs args{};
    int32_t ints[LuaCallArgs::kMaxArgs] = {};
    float floats[LuaCallArgs::kMaxArgs] = {};
    std::string strs[LuaCallArgs::kMaxArgs];
    MixedArgs(const char* name, const char* sig, std::initializer_list<double> values,
              std::initializer_list<const char*> texts = {}) {
        args.name = name;
        args.count = int(std::strlen(sig));
        std::snprintf(args.signature, sizeof args.signature, "%s", sig);
        auto v = values.begin();
        auto t = texts.begin();
        // Numbers and texts are taken from separate lists, each in its own order. "SIS" with {3}
        // and {"site", "seal"} gives "site", 3, "seal". A list that runs out yields 0 or an empty
        // text, and a letter other than S or F counts as an integer. The signature may have at
        // most kMaxArgs letters.
        for (int i = 0; i < args.count; ++i) {
            if (sig[i] == 'S') {
                strs[i] = t != texts.end() ? *t++ : "";
                args.values[i] = const_cast<char*>(strs[i].c_str());
            } else if (sig[i] == 'F') {
                floats[i] = v != values.end() ? float(*v++) : 0.f;
                args.values[i] = &floats[i];
            } else {
                ints[i] = v != values.end() ? int32_t(*v++) : 0;
                args.values[i] = &ints[i];
            }
            args.present |= uint16_t(1u << i);
        }
    }
};

inline bool callMixed(VillagerBase* a, const char* name, const char* sig, std::initializer_list<double> values,
                      std::initializer_list<const char*> texts = {}, int32_t* result = nullptr) {
    MixedArgs c(name, sig, values, texts);
    int32_t store = 0;
    void* out = &store;
    const bool ok = a->RemoteCall(name, out, c.args);
    // Written even when the call fails, in which case it is 0 unless the binding stored something
    // first.
    if (result) *result = store;
    return ok;
}

}  // namespace mutual_test
