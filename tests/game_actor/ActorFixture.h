#pragma once
// Actors over the script runner's fixture (scripts are files below a scratch package folder, the
// log is captured); the stage hub holds fakes of the villager manager, the delayed-interrupt queue
// and the stage controller that record what the actors ask of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "GameLogic/AngelUnit.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/RedCircle.h"
#include "tests/lua_runner/LuaFixture.h"

namespace actor_test {

// The villager manager as the actor base sees it: a map of actors and a record of the calls.
class FakeVillagerMgr : public VillagerMgr {
public:
    std::map<int, VillagerBase*> actors;
    std::vector<std::pair<int, int>> listed;   // (actor id, kind)
    std::vector<int> actions, cleans;          // actor ids
    std::vector<std::pair<int, int>> rozuzes;  // (victim id, killer id)
    std::function<void(VillagerBase*, int)> onRozuz;

    void PushInMapList(VillagerBase* a, int kind) override { listed.emplace_back(a->m_mutualObjID, kind); }
    void VillAction(VillagerBase* a) override { actions.push_back(a->m_mutualObjID); }
    void CleanVillager(VillagerBase* a) override { cleans.push_back(a->m_mutualObjID); }
    VillagerBase* FindVillByID(int id) override {
        auto it = actors.find(id);
        return it == actors.end() ? nullptr : it->second;
    }
    void ActRozuz(VillagerBase* victim, int killer) override {
        rozuzes.emplace_back(victim->m_mutualObjID, killer);
        if (onRozuz) onRozuz(victim, killer);
    }
};

// The delayed-interrupt queue: records kept in order, each with the step it is due.
class FakeJet : public JetGeneratorMgr {
public:
    struct Rec {
        int target, source, due, type, extra;
    };
    std::vector<Rec> queue;
    int step = 0;

    void pushVillagerTrigger(int target, int source, int delay, int type, int extra) override {
        queue.push_back({target, source, step + delay, type, extra});
    }
    int eraseVillagerTrigger(int source, int type) override {
        int best = -1;
        auto keep = std::remove_if(queue.begin(), queue.end(), [&](const Rec& r) {
            if (r.source != source || r.type != type) return false;
            const int wait = r.due - step;
            if (best < 0 || wait < best) best = wait;
            return true;
        });
        queue.erase(keep, queue.end());
        return best;
    }
};

class FakeBattle : public BattleRecord {
public:
    std::vector<std::tuple<int, int, float, int>> camera;  // (object id, type, value, level)
    int CameraControl(VillagerBase* obj, int type, float value, const float* point, int level,
                      const char* name) override {
        camera.emplace_back(obj ? obj->m_mutualObjID : 0, type, value, level);
        return type == 5 ? 77 : 0;
    }
};

// An actor whose interrupts can be recorded (and then, when asked, delivered).
class TestActor : public VillagerBase {
public:
    struct Interrupt {
        int type, delay, from, para;
        bool operator==(const Interrupt& o) const {
            return type == o.type && delay == o.delay && from == o.from && para == o.para;
        }
    };
    explicit TestActor(int id, int kind = kVill_Walker) {
        m_mutualObjID = id;
        m_villType = kind;
    }
    void TriggerOccur(int32_t type, int32_t delay, int32_t from, const LocRf3* pos, int32_t para) override {
        interrupts.push_back({type, delay, from, para});
        if (deliver) VillagerBase::TriggerOccur(type, delay, from, pos, para);
    }
    std::vector<Interrupt> interrupts;
    bool deliver = true;
};

inline std::ostream& operator<<(std::ostream& os, const TestActor::Interrupt& i) {
    return os << "{" << i.type << ", " << i.delay << ", " << i.from << ", " << i.para << "}";
}

class ActorFixture : public LuaRunnerTest {
protected:
    void SetUp() override {
        LuaRunnerTest::SetUp();
        city = new CityMgr();
        city->setVillagerMgr(&vm);
        city->setJetGeneratorMgr(&jet);
        city->setBattleRecord(&battle);
        VillagerBase::OptimizeInitBind();
        VillagerBase::resetGridWatch();
    }
    void TearDown() override {
        actors.clear();
        delete city;
        LuaRunnerTest::TearDown();
    }
    // The script "game_field/luaVill/<name>.lua".
    void script(const std::string& name, const std::string& text) { put("game_field/luaVill/" + name + ".lua", text); }
    // A new actor known to the villager manager, running the named script (none when empty).
    TestActor* actor(int id, const char* scriptName = "", int kind = VillagerBase::kVill_Walker) {
        actors.push_back(std::make_unique<TestActor>(id, kind));
        TestActor* a = actors.back().get();
        a->SetLuaPath(scriptName, nullptr);
        vm.actors[id] = a;
        return a;
    }

    CityMgr* city = nullptr;
    FakeVillagerMgr vm;
    FakeJet jet;
    FakeBattle battle;
    std::vector<std::unique_ptr<TestActor>> actors;
};

// Arguments of a remote call as a script would pass them ("I" integers, "S" strings).
struct CallArgs {
    LuaCallArgs args{};
    int32_t ints[LuaCallArgs::kMaxArgs] = {};
    std::string strs[LuaCallArgs::kMaxArgs];

    CallArgs(const char* name, const char* sig, std::initializer_list<int32_t> values,
             std::initializer_list<const char*> texts = {}) {
        args.name = name;
        args.count = int(std::strlen(sig));
        std::snprintf(args.signature, sizeof args.signature, "%s", sig);
        auto iv = values.begin();
        auto tv = texts.begin();
        for (int i = 0; i < args.count; ++i) {
            if (sig[i] == 'S') {
                strs[i] = tv != texts.end() ? *tv++ : "";
                args.values[i] = const_cast<char*>(strs[i].c_str());
            } else {
                ints[i] = iv != values.end() ? *iv++ : 0;
                args.values[i] = &ints[i];
            }
            args.present |= uint16_t(1u << i);
        }
    }
};

// One remote call on an actor with an integer result.
inline bool call(VillagerBase* a, const char* name, const char* sig, std::initializer_list<int32_t> values,
                 int32_t* result = nullptr, std::initializer_list<const char*> texts = {}) {
    CallArgs c(name, sig, values, texts);
    int32_t store = 0;
    void* out = &store;
    const bool ok = a->RemoteCall(name, out, c.args);
    if (result) *result = store;
    return ok;
}

}  // namespace actor_test
