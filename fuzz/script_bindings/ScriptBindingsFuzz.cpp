// Runs generated scripts as the actors' script on the fixture stage. The input's bytes choose
// statements, not text: reads and writes of bound names, clears, named operations with their
// argument types, loops (one of them past the run budget), protected calls and return values; the
// names are the bound names and operations of the actor, object, generator and angel tables (with
// a few near misses), the arguments numbers at the edges, texts and other script values. Every
// actor then runs its next-action and interrupt phases on the script and the hub steps on. The
// stage is built once per process.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "GameLogic/LuaExecuteMgr.h"
#include "GameLogic/VillagerBase.h"
#include "engine/Log.h"
#include "engine/LuaEngine.h"
#include "engine/Ref.h"
#include "fuzz/FuzzBytes.h"
#include "tests/lua_runner/LuaFixture.h"
#include "tests/support/FixtureStage.h"

namespace {

using fuzz_bytes::Bytes;

// Every name the stage's tables bind, by table (actor base, interactive object, generator, angel).
constexpr const char* kNames[] = {
    "CalcMode", "iSelfObjID", "Action", "TargetSite", "CarryItem", "nPushMidRoute", "fSpeedCoeff", "iInterruptID",
    "iInterruptType", "nInterruptResponse", "nRefuseRozuz", "iStrategicChoice", "TerrifyStay", "iLockCamera",
    "nAimCameraWList", "fAdaptCameraScale", "iDoAction", "iAsoState", "iSubState", "TimeCounter", "iGetChapter",
    "nTriggerObj", "iAlarmClock", "nSetShader", "nPresetShader", "iVisionDetect", "iRespMoveFail", "nPlayPlotTalk",
    "iCloneVill", "iClonePara", "nBuildingGroup", "iSelectCircle", "iDialogSeq", "iStageKills", "iStageWanted",
    "iStageGameHP", "nOpenTabloid", "nWeatherEffect", "iLaunchJackaroo", "nPushAchieve", "nStageFailSign",
    "nSetRollNoticeText", "iCutOpening", "iCurPlatform", "sLuaGlobalSerial", "nGlobalExplode",
    // interactive objects
    "iEffectController", "iEffectRelativePos", "iEffectTargetSite", "nEffectRemove", "nEffectSound", "nNPCTrackSound",
    "nAnimeCallback", "MulAnimeState", "nAnimeName", "sGetAnimeName", "nObjMove", "nObjSetFace", "nSelectName",
    "nSetLocRF", "nSetLocRFByCharid", "nSetLocRFByTargetSite", "nSuicide", "nDisturbSet", "GetObjGender", "nBindAnObj",
    "nBindFreshOffset", "nAdjustCollider", "nSetZoffset", "nPushSoulEffect", "nAppearSoul", "nOpacityZero",
    "nCreateArma", "nObjSetEdge", "nConvRF2Loc", "nEventInteractiveCombo",
    // generators
    "nUseGenerator", "iGeneratorGetSize", "nGeneratorPopNode", "nClockDisc", "nSetChapter", "nResetKillTarget",
    "nSetUIAdjust", "nStageClearImme", "iGetCharId", "iGetIdx",
    // angels
    "nCreateAngel", "nResumeAngelCheck",
    // the link variables' stem
    "linkSkillVar"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

// The argument types the operations check, then some they do not.
constexpr const char* kSignatures[] = {
    "",  "I",  "II",   "S",   "III", "IIFFF", "IFFF", "SIS", "SII", "SIFFF",     "IIII",       "IIFFFF", "FFF", "FF",
    "F", "SF", "SFFF", "SFF", "SFI", "SII",   "SI",   "IS",  "FI",  "IIIIIIIII", "IIIIIIIIII", "X",      "i",   "sff"};
constexpr size_t kSignatureCount = sizeof kSignatures / sizeof kSignatures[0];

constexpr const char* kWords[] = {"",         "aimHero", "check",   "follow", "followPID",   "mask",  "moveto",
                                  "restrict", "stop",    "stopPID", "uiOval", "walk",        "idle",  "die",
                                  "run",      "../x",    "/etc/x",  "%s%n%x", "fixture_man", "stand", "a.b"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

constexpr const char* kInts[] = {"0",           "1",          "2",     "3",      "4",          "5",     "6",
                                 "-1",          "-2",         "101",   "201",    "301",        "401",   "90000001",
                                 "90000002",    "-7777",      "-6666", "12",     "13",         "18",    "255",
                                 "256",         "32767",      "32768", "-32769", "65535",      "65536", "2147483647",
                                 "-2147483648", "2147483648", "1e10",  "-1e10",  "4294967295", "9"};
constexpr size_t kIntCount = sizeof kInts / sizeof kInts[0];

constexpr const char* kOdd[] = {"0/0",
                                "1/0",
                                "-1/0",
                                "1e300",
                                "-1e300",
                                "1e-300",
                                "0.5",
                                "-0.5",
                                "3.75",
                                "-8.5",
                                "nil",
                                "true",
                                "false",
                                "{}",
                                "main",
                                "print",
                                "string.rep('z', 64)"};
constexpr size_t kOddCount = sizeof kOdd / sizeof kOdd[0];

// A text as a Lua string literal of decimal escapes.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    char esc[8];
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '/' || c == ' ') {
            out += char(c);
        } else {
            std::snprintf(esc, sizeof esc, "\\%03u", unsigned(c));
            out += esc;
        }
    }
    return out + "\"";
}

// The parts joined in order. The elements of a braced list are evaluated left to right, the
// operands of + are not: a chain of + over calls that read the input would make a different
// script from the same bytes under another compiler, and the plain replay build would not run
// what the fuzz build found.
std::string cat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

class Generator {
public:
    explicit Generator(Bytes b) : in(b) {}

    std::string script() {
        std::string body;
        int depth = 0;
        for (int statements = 0; in.more() && statements < 64; ++statements) body += statement(depth);
        for (; depth > 0; --depth) body += "end\n";
        return "local v = {}\nlocal Z = cppZanExchange\nlocal R = cppZanRemoteCall\nfunction main()\n" + body +
               "return 1\nend\nreturn main()\n";
    }

private:
    std::string name() {
        const uint8_t k = in.u8();
        if (k < 200) {
            const char* n = kNames[k % kNameCount];
            if (std::string(n) == "linkSkillVar") return quoted(n + std::to_string(int(in.u8() % 16) - 1));
            return quoted(n);
        }
        switch (k % 5) {
            case 0: return quoted(cat({kNames[in.pick(kNameCount)], std::string(1, char(in.u8()))}));  // a near miss
            case 1: return quoted(std::string(kNames[in.pick(kNameCount)]).substr(0, in.u8() % 8));
            case 2:
                return cat(
                    {"string.rep(", quoted(kNames[in.pick(kNameCount)]), ", ", std::to_string(in.u8() % 4 + 2), ")"});
            case 3: return quoted(cat({std::string(1, char(in.u8())), std::string(1, char(in.u8()))}));
            default: return value();
        }
    }
    std::string value() {
        switch (in.pick(8)) {
            case 0: return std::to_string(int(int8_t(in.u8())));
            case 1:
            case 2: return kInts[in.pick(kIntCount)];
            case 3: {
                const int low = in.u8();
                return std::to_string(int(int16_t(low | in.u8() << 8))) + "/16";
            }
            case 4: return kOdd[in.pick(kOddCount)];
            case 5: return quoted(kWords[in.pick(kWordCount)]);
            case 6: return "v[" + std::to_string(in.u8() % 8) + "]";
            default: {
                static constexpr int kLengths[] = {29, 30, 31, 32, 49, 50, 63, 64, 255, 4096};
                return cat({"string.rep(", quoted(std::string(1, char('a' + in.u8() % 26))), ", ",
                            std::to_string(kLengths[in.pick(10)]), ")"});
            }
        }
    }
    std::string slot() { return "v[" + std::to_string(in.u8() % 8) + "]"; }
    std::string call(const char* signature) {
        std::string c = "R(" + name() + ", " + quoted(signature);
        for (const char* s = signature; *s; ++s) {
            // Mostly an argument of the type asked for.
            const uint8_t k = in.u8();
            if (k < 160 && (*s == 'S' || *s == 's')) c += ", " + quoted(kWords[k % kWordCount]);
            else if (k < 160 && (*s == 'F' || *s == 'f')) c += ", " + std::to_string(int(int8_t(in.u8()))) + "/4";
            else if (k < 160) c += ", " + std::string(kInts[k % kIntCount]);
            else c += ", " + value();
        }
        return c + ")";
    }
    std::string statement(int& depth) {
        switch (in.pick(16)) {
            case 0:
            case 1: return cat({slot(), " = Z(\"g\", ", name(), ")\n"});
            case 2:
            case 3: return cat({"Z(\"s\", ", name(), ", ", value(), ")\n"});
            case 4: return cat({"Z(\"c\", ", value(), ", ", value(), ")\n"});
            case 5:
            case 6:
            case 7: return cat({slot(), " = ", call(kSignatures[in.pick(kSignatureCount)]), "\n"});
            case 8: {
                std::string sig;
                for (int n = in.u8() % 11; n > 0; --n) sig += "IFSX"[in.u8() % 4];
                return cat({slot(), " = ", call(sig.c_str()), "\n"});
            }
            case 9: {
                if (depth >= 2) return "";
                ++depth;
                static constexpr const char* kCounts[] = {"0", "1", "2", "3", "10"};
                return "for i" + std::to_string(depth) + " = 1, " + kCounts[in.pick(5)] + " do\n";
            }
            case 10: {
                if (depth >= 3) return "";
                ++depth;
                return "if Z(\"g\", \"CalcMode\") == " + std::to_string(in.u8() % 8) + " then\n";
            }
            case 11:
                if (depth == 0) return "";
                --depth;
                return "end\n";
            case 12:
                // Past the budget once per input; a protected call cannot hold the run.
                return "if not fuzz_spun then fuzz_spun = true pcall(function() while true do end end) end\n";
            case 13:
                return cat({slot(), " = select(2, pcall(", in.u8() & 1 ? "Z, " : "R, ", value(), ", ", value(), ", ",
                            value(), "))\n"});
            case 14:
                return cat({slot(), " = cppZanRand() + ",
                            in.u8() & 1 ? "0" : cat({"(cppZanDebug(", value(), ", ", value(), ") or 0)"}), "\n"});
            default: return cat({"if ", slot(), " then return ", value(), " end\n"});
        }
    }

    Bytes in;
};

// The file layer, the script runner and the stage, made once for the whole run.
struct Rig {
    std::filesystem::path root;
    std::filesystem::path script;
    std::string fixtureScript;
    fixture_stage::StagePlay play;
    bool ready = false;
    unsigned inputs = 0;

    Rig() {
        if (!std::getenv("GAME_SOURCE_DIR")) setenv("GAME_SOURCE_DIR", GAME_SOURCE_ROOT, 0);
        root = std::filesystem::temp_directory_path() / ("fuzz_script_bindings_" + std::to_string(getpid()));
        openScriptPackage(root);
        engine::setLogSink([](const std::string&) {});
        fixture_stage::install(root / "pkg");
        script = root / "pkg" / "game_field" / "luaVill" / "fixture_actor.lua";
        new LuaExecuteMgr();
        ready = play.up() && play.startStage();
        engine::AutoreleasePool::getInstance()->clear();
    }
    // Only the scratch folder goes at exit; the rest lives as long as the process.
    ~Rig() { std::filesystem::remove_all(root); }

    void put(const std::string& text) { std::ofstream(script, std::ios::binary | std::ios::trunc) << text; }
    // A fresh script state (a script may have replaced any global) with the text as every actor's
    // script.
    void useScript(const std::string& text) {
        put(text);
        delete LuaExecuteMgr::m_sSingleton;
        engine::LuaEngine::destroyInstance();
        new LuaExecuteMgr();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            platform::clock::advanceMicros(16667);
            ActionCoreMgr::getInstance()->update(1.f / 60.f);
            play.city->UpdateStep(1.f / 60.f);
            engine::AutoreleasePool::getInstance()->clear();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (!rig.ready) std::abort();
    Generator gen(Bytes{data, data ? size : 0});
    const std::string script = gen.script();
    // FUZZ_PRINT_SCRIPT=1 shows what an input runs (a finding's input replayed by hand).
    if (std::getenv("FUZZ_PRINT_SCRIPT")) std::fputs(script.c_str(), stderr);
    rig.useScript(script);
    // The developer output, which only runs while its switch is on.
    LuaExecuteMgr::m_sSingleton->__SetOutputSwitch__(size && (data[0] & 0x40));
    // Now and then the stage is entered again (every actor's born phase runs on the script), so
    // that actors a script removed come back; a re-entry is far slower than a run.
    if (++rig.inputs % 128 == 0 && !rig.play.restartStage()) std::abort();
    engine::AutoreleasePool::getInstance()->clear();
    const uint8_t interrupt = size ? data[0] : 0;
    for (int id : {fixture_stage::kWalker, fixture_stage::kTrap, fixture_stage::kAngel, fixture_stage::kGenerator}) {
        if (VillagerBase* a = rig.play.city->findItemByID(id)) a->NextAction(false, -1, 0);
        if (VillagerBase* a = rig.play.city->findItemByID(id)) a->NextAction(true, interrupt % 20, interrupt % 4);
    }
    // A few hub steps show the stage steps on after the script. Each step can deliver up to the
    // queue's cap of delayed interrupts (500), each a script run bounded by the run budget, so a
    // script whose runs launch tips costs far more per step than the stage does; more steps
    // would only make such an input slower, not reach more.
    rig.steps(5);
    return 0;
}
