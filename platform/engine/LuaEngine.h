#pragma once
// The engine's script engine: one Lua state (LuaJIT) behind the engine's script-engine slot.
//
// The state is a sandbox, because scripts are game data a patch can replace: it has the base
// library without dofile, loadfile and newproxy (load and loadstring take text chunks only), string, table,
// math and bit; no io, os, debug, ffi, jit or package. `require(name)` loads "<path>/<name>.lua"
// (dots in the name become '/') from the first search path that has it, read through the engine's
// file utilities; names are letters, digits, '_' and '.', and search paths must lie below the
// require root, so no file outside it is ever read. print goes to the engine's log.
//
// Results of a run (executeString, executeGlobalFunction, executeChunk) follow one rule: the first
// value returned, when it is a number, truncated towards zero (NaN gives 0; values beyond the int
// range give its end); true 1; false, nil, nothing, anything else, a compile error or a runtime
// error 0. The text of the last error stays readable in lastError().
//
// Every run has a budget of kScriptBudget Lua instructions, counted from the start of the
// outermost run (a run started from inside a running script shares it). Past it the run fails
// like a script error, with the text "script NAME: ran past its budget" (NAME is the source of
// the function the outermost run called) in lastError() and the log; once the budget is spent every
// further instruction fails the same way, so a pcall in the script cannot hold the run. The count
// comes from the instruction hook, which compiled code never calls, so the state runs with the
// compiler off: every script runs in the interpreter.
//
// Native functions registered here run inside a guard: a C++ exception they throw ends the call
// with no results (the exception is logged) instead of crossing into Lua.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
struct lua_Debug;
typedef int (*lua_CFunction)(lua_State* L);

namespace engine {

// What the engine asks of a script engine.
class ScriptEngineProtocol {
public:
    virtual ~ScriptEngineProtocol() = default;
    virtual bool addSearchPath(const char* path) = 0;
    virtual int executeString(const char* code) = 0;
    virtual int executeGlobalFunction(const char* name) = 0;
};

// The engine's one script-engine slot.
class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    static void destroyInstance();
    void setScriptEngine(ScriptEngineProtocol* engine) { _engine = engine; }
    // Forgets the current engine (it is not deleted: its owner keeps it).
    void removeScriptEngine() { _engine = nullptr; }
    ScriptEngineProtocol* getScriptEngine() const { return _engine; }

private:
    ScriptEngineProtocol* _engine = nullptr;
};

class LuaEngine : public ScriptEngineProtocol {
public:
    // Created on first use.
    static LuaEngine* getInstance();
    // The instance, or null when none was made.
    static LuaEngine* peekInstance();
    // Deletes the instance and its state (and takes it out of the engine's slot).
    static void destroyInstance();

    // The most Lua instructions one run may execute: far beyond any game script (a phase of the
    // sample game's actors runs under two thousand), some 30 to 40 ms of the interpreter.
    static constexpr long kScriptBudget = 10'000'000;

    ~LuaEngine() override;
    LuaEngine(const LuaEngine&) = delete;
    LuaEngine& operator=(const LuaEngine&) = delete;

    lua_State* getLuaState() const { return _state; }
    // A number unique to this instance within the process (chunk references belong to it).
    uint64_t serial() const { return _serial; }

    // The folder every search path must lie below ("" allows any relative path); default "".
    void setRequireRoot(const std::string& root);
    // Adds a search path of require (a trailing '/' is dropped). False, and nothing added, for an
    // empty path, an absolute one, one with a ".." piece or one outside the require root.
    bool addSearchPath(const char* path) override;
    const std::vector<std::string>& searchPaths() const { return _paths; }

    int executeString(const char* code) override;
    // Runs `size` bytes as a text chunk named chunkName.
    int executeBuffer(const char* data, size_t size, const char* chunkName);
    // Calls the global function with no arguments; 0 when it is not a function.
    int executeGlobalFunction(const char* name) override;

    // Compiled chunks: loadChunk compiles a text and keeps the function, returning a reference
    // (> 0), or 0 when the text does not compile (the error is kept). executeChunk runs a kept
    // function again, as running its text would; releaseChunk forgets it.
    int loadChunk(const char* data, size_t size, const char* chunkName);
    int executeChunk(int ref);
    void releaseChunk(int ref);

    // Sets a global to the native function, run inside the guard.
    void registerFunction(const char* name, lua_CFunction fn);

    const std::string& lastError() const { return _lastError; }

    // The result rule on a value of the stack.
    static int resultOf(lua_State* L, int index);

private:
    LuaEngine();
    void openSandbox();
    int runTop(int args);  // calls the function below `args` arguments at the top
    // Compiles a text chunk onto the stack; false (error kept, stack as before) when it does not.
    bool loadText(const char* data, size_t size, const char* chunkName);
    static int guard(lua_State* L);
    static int findModule(lua_State* L);
    // Counts the instructions of a run in steps of kBudgetStep and fails the run past its budget.
    static void budgetHook(lua_State* L, lua_Debug* ar);
    static int budgetSpent(lua_State* L);  // spent() -> true while every instruction fails
    static constexpr int kBudgetStep = 1000;

    lua_State* _state = nullptr;
    uint64_t _serial = 0;
    std::string _root;
    std::vector<std::string> _paths;
    std::string _lastError;
    int _depth = 0;             // runs under way (nested runs share the outer one's budget)
    long _stepsLeft = 0;        // steps of kBudgetStep instructions left to the current run
    bool _budgetSpent = false;  // every instruction fails until the outermost run returns
    std::string _budgetError;   // what a run past its budget fails with
    int _requireReset = 0;      // the sandbox's function that forgets require's modules under way
};

// Conversions of Lua numbers to the C++ types the game stores: truncated towards zero and
// saturated at the type's ends; NaN gives 0. The float form keeps finite values in the float range
// (an infinity or a larger value gives the largest float of its sign).
int32_t saturatingInt32(double value);
float saturatingFloat(double value);

// True for a relative path made of plain pieces: not empty, no leading '/', no backslash, no
// empty, "." or ".." piece.
bool isPlainRelativePath(const std::string& path);

}  // namespace engine
