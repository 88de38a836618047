#pragma once
// The script runner over a scratch package folder: scripts are files below root/pkg read through
// the game's file manager (and, for require, through the engine's file utilities over the same
// folder), a fresh Lua engine per test, and the log captured.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameLogic/LuaExecuteMgr.h"
#include "Platform/Android/JniBridge.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaVm.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/LuaEngine.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/ScratchFolder.h"

// A scripted object with a few variables and operations of each type.
class FakeTask : public LuaTask {
public:
    int32_t iA = 5;
    int32_t iRO = 11;  // read-only
    float fX = 1.5f;
    char sName[16] = "bob";
    const char* sLabel = "label";                                    // read-only
    const char* sLong = "0123456789012345678901234567890123456789";  // read-only, 40 characters
    int randReplace = -1;

    int binds = 0;
    std::vector<std::string> modified;
    std::vector<std::string> prints;
    std::vector<std::pair<int, int>> clears;
    std::vector<std::string> calls;        // operations that ran
    std::map<std::string, int32_t> extra;  // "iN..." names bound on demand
    char echo[64] = {};
    std::function<void()> onCall;  // run inside "vHook"

    bool BindVariable(const char* name, void*& ptr, bool* writable, size_t* capacity) override {
        ++binds;
        std::string n = name;
        if (n == "iA") return set(ptr, writable, &iA, true);
        if (n == "iRO") return set(ptr, writable, &iRO, false);
        if (n == "fX") return set(ptr, writable, &fX, true);
        if (n == "sName") {
            *capacity = sizeof sName;
            return set(ptr, writable, sName, true);
        }
        if (n == "sLabel") return set(ptr, writable, const_cast<char*>(sLabel), false);
        if (n == "sLong") return set(ptr, writable, const_cast<char*>(sLong), false);
        if (n.rfind("iN", 0) == 0) return set(ptr, writable, &extra[n], true);
        return false;
    }
    void ClearCommand(int from, int to) override { clears.emplace_back(from, to); }
    bool RemoteCall(const char* name, void*& result, const LuaCallArgs& args) override {
        std::string n = name;
        if (n == "iAdd") {
            if (!args.Accepts("II")) return false;
            *static_cast<int32_t*>(result) = args.Int(0) + args.Int(1);
        } else if (n == "fHalf") {
            if (!args.Accepts("F")) return false;
            *static_cast<float*>(result) = args.Float(0) / 2;
        } else if (n == "sEcho") {
            if (!args.Accepts("S")) return false;
            std::snprintf(echo, sizeof echo, "<%s>", args.Str(0));
            result = echo;
        } else if (n == "iNine") {
            if (!args.Accepts("IIIIIIIII")) return false;
            int32_t sum = 0;
            for (int i = 0; i < 9; ++i) sum = sum * 2 + args.Int(i);
            *static_cast<int32_t*>(result) = sum;
        } else if (n == "vBump") {
            ++iRO;
        } else if (n == "vHook") {
            if (onCall) onCall();
        } else if (n == "vThrow") {
            throw std::runtime_error("operation failed");
        } else {
            return false;
        }
        calls.push_back(n);
        return true;
    }
    void _ModifyBindVar(const char* name) override { modified.push_back(name); }
    void _LuaDebugPrint(const char* text) override { prints.push_back(text); }
    int _LuaRand(int drawn) override { return randReplace; }

private:
    static bool set(void*& ptr, bool* writable, void* storage, bool w) {
        ptr = storage;
        *writable = w;
        return true;
    }
};

// The file layer the scripts are read through, over root/pkg (emptied) and root/files: the Java
// side's folders, the library loaded, the game's file manager and the engine's file utilities.
inline void openScriptPackage(const std::filesystem::path& root) {
    test_support::prepareJavaFolders(root);
    JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
    CFileManagerSkein::CreateInstance();
    CFileManagerSkein::Instance()->OpenGlobalDark(false);
    CFileManagerSkein::Instance()->InitDefFileSystem();
    engine::FileUtils::setDelegate(new engine::FileUtilsFolder((root / "pkg").string(), (root / "files").string()));
}

class LuaRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = test_support::scratchFolder("lua");
        openScriptPackage(root);
        oldSink = engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        engine::LuaEngine::destroyInstance();
        mgr = new LuaExecuteMgr();
    }
    void TearDown() override {
        delete LuaExecuteMgr::m_sSingleton;
        engine::LuaEngine::destroyInstance();
        engine::ScriptEngineManager::destroyInstance();
        engine::setLogSink(oldSink);
        engine::FileUtils::destroyInstance();
        CFileManagerSkein::DestoryInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
        std::filesystem::remove_all(root);
    }
    // A packaged file.
    void put(const std::string& rel, const std::string& text) { test_support::putFile(root / "pkg", rel, text); }
    // One launch of the main script (and an optional second one) for the task.
    bool launch(LuaTask& task, const char* main, int owner, const char* second = nullptr, int* id = nullptr) {
        mgr->setScript(main, true);
        if (second) mgr->setScript(second, true);
        int local = owner;
        int& sid = id ? *id : local;
        return mgr->LaunchScript(&task, sid, owner);
    }
    // Runs `body` as the whole script "game_field/luaVill/t.lua" (the cache is emptied first).
    bool runBody(FakeTask& task, const std::string& body) {
        mgr->ClearCacheLuaBuffer();
        put("game_field/luaVill/t.lua", body);
        return launch(task, "game_field/luaVill/t.lua", 1);
    }
    // A global of the Lua state as a number.
    double global(const char* name) {
        std::string code = std::string("return (") + name + ") * 1000";
        return engine::LuaEngine::getInstance()->executeString(code.c_str()) / 1000.0;
    }
    bool logged(const std::string& part) const {
        for (auto& l : logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path root;
    LuaExecuteMgr* mgr = nullptr;
    engine::LogSink oldSink;
    std::vector<std::string> logLines;
};
