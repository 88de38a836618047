// The engine's Lua layer: the result rule, the sandbox, require and the native-function guard.
#include <cfloat>
#include <climits>
#include <functional>
#include <lua.hpp>

#include "LuaFixture.h"

namespace {

// The engine turns the first returned value into an int: numbers are cut toward zero and limited
// to the int range, booleans become 1 or 0, and anything else gives 0. An error also gives 0, so
// only lastError tells the two apart.
TEST_F(LuaRunnerTest, ResultRuleOfTheEngine) {
    struct Case {
        const char* code;
        int result;
        bool error;
    };
    const Case cases[] = {
        {"return 1", 1, false},           {"return 2.9", 2, false},
        {"return -2.9", -2, false},       {"return 0.5", 0, false},
        {"return true", 1, false},        {"return false", 0, false},
        {"return nil", 0, false},         {"return", 0, false},
        {"return '1'", 0, false},         {"return {}", 0, false},
        {"return 1e300", INT_MAX, false}, {"return -1/0", INT_MIN, false},
        {"return 0/0", 0, false},         {"return 3, 9", 3, false},
        {"error('boom')", 0, true},       {"return +", 0, true},
    };
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    for (const Case& c : cases) {
        EXPECT_EQ(lua->executeString(c.code), c.result) << c.code;
        EXPECT_EQ(!lua->lastError().empty(), c.error) << c.code << ": " << lua->lastError();
    }
    // Reads the message of the last case in the table, so "return +" has to stay at its end.
    EXPECT_NE(lua->lastError().find("unexpected symbol"), std::string::npos) << lua->lastError();
    // Every run, failed ones included, must leave the Lua stack as it found it, or it would grow
    // with each script.
    EXPECT_EQ(lua_gettop(lua->getLuaState()), 0);

    // A missing function is an error with result 0, and the same holds for a global that is no
    // function, such as g below.
    EXPECT_EQ(lua->executeGlobalFunction("nothing"), 0);
    EXPECT_FALSE(lua->lastError().empty());
    lua->executeString("function f() return 7 end g = 3");
    EXPECT_EQ(lua->executeGlobalFunction("f"), 7);
    EXPECT_EQ(lua->executeGlobalFunction("g"), 0);
}

// Casting a double that is out of range or NaN to an integer is undefined in C++, so these helpers
// settle such values first: NaN becomes 0, and infinities end at the limits. Values in range lose
// only their fraction, -7.99 giving -7.
TEST_F(LuaRunnerTest, SaturatingConversions) {
    EXPECT_EQ(engine::saturatingInt32(1e10), INT_MAX);
    EXPECT_EQ(engine::saturatingInt32(-1e10), INT_MIN);
    EXPECT_EQ(engine::saturatingInt32(-7.99), -7);
    EXPECT_EQ(engine::saturatingInt32(0.0 / 0.0), 0);
    EXPECT_EQ(engine::saturatingFloat(1e300), FLT_MAX);
    EXPECT_EQ(engine::saturatingFloat(-1.0 / 0.0), -FLT_MAX);
    EXPECT_EQ(engine::saturatingFloat(0.0 / 0.0), 0.f);
    EXPECT_EQ(engine::saturatingFloat(0.25), 0.25f);
}

TEST_F(LuaRunnerTest, SandboxOffersOnlyTheSafeLibraries) {
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    // Each name is looked up as a plain global, and a comparison with nil that holds comes back as
    // 1.
    for (const char* gone : {"io", "os", "debug", "ffi", "jit", "package", "dofile", "loadfile", "module", "newproxy"})
        EXPECT_EQ(lua->executeString((std::string("return ") + gone + " == nil").c_str()), 1) << gone;
    for (const char* kept : {"string.format", "table.insert", "math.floor", "bit.band", "pairs", "pcall"})
        EXPECT_EQ(lua->executeString((std::string("return type(") + kept + ") == 'function'").c_str()), 1) << kept;
    // Text chunks load; compiled chunks (which could break out of the state) are refused everywhere.
    EXPECT_EQ(lua->executeString("return load('return 4')()"), 4);
    EXPECT_EQ(lua->executeString("return loadstring('return 5')()"), 5);
    // string.dump produces a compiled chunk, and load answers it with nil instead of a function.
    // loadstring follows the same rule.
    EXPECT_EQ(lua->executeString("return load(string.dump(function() end)) == nil"), 1);
    EXPECT_EQ(lua->executeString("return loadstring(string.dump(function() end)) == nil"), 1);
    // The reader function ends at once, which makes an empty text. It loads although the script
    // asks for mode 'b', so a script cannot choose binary loading through that argument.
    EXPECT_EQ(lua->executeString("return load(function() return nil end, 'x', 'b') ~= nil"), 1);
    std::string dumped = "\x1bLJ\x02";
    // Host code gets no exception: a buffer with compiled content is refused here as well, with
    // result 0 and an error text.
    EXPECT_EQ(lua->executeBuffer(dumped.data(), dumped.size(), "=bin"), 0);
    EXPECT_FALSE(lua->lastError().empty());
    // print goes to the log.
    lua->executeString("print('hello', 3)");
    // The arguments are joined with a tab, and the number is written as text.
    EXPECT_TRUE(logged("lua: hello\t3"));
}

// Dots in a module name stand for folders, so common.mod is common/mod.lua below a search path.
// Names with slashes or empty parts are refused before any file is looked for.
TEST_F(LuaRunnerTest, RequireReadsOnlyBelowTheSearchPaths) {
    put("game_field/luaVill/common/mod.lua", "count = (count or 0) + 1 return { v = 7 }");
    put("game_field/luaVill/broken.lua", "return +");
    put("game_field/luaVill/loop.lua", "return require('loop')");
    // Lies in the root but above the only search path, so it stays out of reach until the end of
    // the test adds game_field itself.
    put("game_field/secret.lua", "return 99");
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    // The second require returns the table kept from the first, so the sum is 7 + 7 and the
    // module's counter stays at 1.
    EXPECT_EQ(lua->executeString("return require('common.mod').v + require('common.mod').v"), 14);
    EXPECT_EQ(global("count"), 1);  // loaded once
    struct Case {
        const char* name;
        const char* error;
    };
    // Three kinds of failure are told apart: a name that is no string or badly formed, a file that
    // is missing, and a module that fails while loading. The loop module asks for itself before it
    // has finished, which must be an error and not endless recursion.
    const Case refused[] = {
        {"'missing'", "not found"},        {"'..secret'", "bad module name"}, {"'common/mod'", "bad module name"},
        {"'.secret'", "bad module name"},  {"3", "must be a string"},         {"{}", "must be a string"},
        {"'broken'", "unexpected symbol"}, {"'loop'", "requires itself"},
    };
    for (const Case& c : refused) {
        // The trailing 1, true make find search for the plain text, so no character of the message
        // is read as a Lua pattern.
        std::string code = std::string("local ok, e = pcall(require, ") + c.name + ") return not ok and e:find('" +
                           c.error + "', 1, true) ~= nil";
        EXPECT_EQ(lua->executeString(code.c_str()), 1) << c.name;
    }
    // Search paths must stay below the root.
    EXPECT_FALSE(lua->addSearchPath("game_field/../etc"));
    EXPECT_FALSE(lua->addSearchPath("/etc"));
    EXPECT_FALSE(lua->addSearchPath("other"));
    EXPECT_FALSE(lua->addSearchPath("game_field\\x"));
    // A trailing slash is accepted, and the path counts from the next require on, as the line
    // below shows.
    EXPECT_TRUE(lua->addSearchPath("game_field/"));
    EXPECT_EQ(lua->executeString("return require('secret')"), 99);
}

int throwingNative(lua_State* L) {
    // The value pushed before the throw must not reach the script, because a failed native returns
    // no results.
    lua_pushnumber(L, 1);
    throw std::runtime_error("native failure");
}
// luaL_error does not return; the return statement only gives the function the form Lua expects.
int erroringNative(lua_State* L) { return luaL_error(L, "raised by native"); }

// Two kinds of failure take different ways out of a native. A C++ exception is logged and the
// script continues, while a Lua error travels on as an error the script can catch.
TEST_F(LuaRunnerTest, NativeFunctionsRunInsideTheGuard) {
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    lua->registerFunction("thrower", &throwingNative);
    lua->registerFunction("raiser", &erroringNative);
    // A C++ exception ends the call with no results; the script goes on.
    EXPECT_EQ(lua->executeString("local n = select('#', thrower()) return n == 0 and 5 or 0"), 5);
    EXPECT_TRUE(logged("native failure"));
    // A Lua error raised by a native reaches the script's own protected call.
    EXPECT_EQ(lua->executeString("local ok, e = pcall(raiser) return (not ok and e:find('raised')) and 1 or 0"), 1);
    // Without a pcall in the script the same error ends the run and is found in lastError.
    EXPECT_EQ(lua->executeString("raiser()"), 0);
    EXPECT_NE(lua->lastError().find("raised by native"), std::string::npos);
}

// loadChunk compiles once and returns a positive reference, or 0 on failure. The chunk can run
// repeatedly on the same globals, so n goes from 1 to 2, until its reference is released.
TEST_F(LuaRunnerTest, CompiledChunksRunAgainAndEndWithTheirEngine) {
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    const char text[] = "n = (n or 0) + 1 return n";
    // The size leaves out the terminating zero, which is not part of the script.
    int ref = lua->loadChunk(text, sizeof text - 1, "@t");
    ASSERT_GT(ref, 0);
    EXPECT_EQ(lua->executeChunk(ref), 1);
    EXPECT_EQ(lua->executeChunk(ref), 2);
    lua->releaseChunk(ref);
    // A released reference must no longer run anything: n would have become 3, but the result is
    // 0.
    EXPECT_EQ(lua->executeChunk(ref), 0);
    EXPECT_EQ(lua->loadChunk("return +", 8, "@bad"), 0);
    // The chunk name given to loadChunk appears in the error, which is how a broken script is
    // found by its file.
    EXPECT_NE(lua->lastError().find("bad"), std::string::npos);
    // The runner's reader hands a whole buffer out once.
    const char code[] = "return 41 + 1";
    LuaByteCodeBuffer buffer{sizeof code, code};
    lua_State* L = lua->getLuaState();
    // lua_load keeps calling its reader until it gets no more data. A reader that offered the same
    // buffer again would never let the load end.
    ASSERT_EQ(lua_load(L, &LuaExecuteMgr::luaByteCodeReader, &buffer, "=reader"), 0);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    // These calls use the state directly and not through the engine, so the result has to be taken
    // off the stack by hand.
    lua_settop(L, 0);
}

// Endless scripts, each in every way the engine runs a script: all end at the budget with its
// error, and the next run has its whole budget again.
const char* const kEndless[] = {
    "while true do end",
    "for i = 1, 1e18 do end return 1",
    "repeat until false",
    "local x = 0 while true do x = x + 1 end",
    "local ok = pcall(function() while true do end end) return 1",
    "while true do pcall(function() while true do end end) end",
    "xpcall(function() while true do end end, function() while true do end end) return 1",
    "pcall(coroutine.wrap(function() while true do end end)) return 1",
    "pcall(table.sort, {3, 2, 1}, function() while true do end end) return 1",
    "pcall(string.gsub, 'aaa', 'a', function() while true do end end) return 1",
    "pcall(nested, 'while true do end') return 1",
};

// Starts a second engine run from inside a running script. When the inner one is endless, the
// outer run must fail too, under its own name, although it wrapped the call in pcall.
int nestedRun(lua_State* L) {
    lua_pushnumber(L, engine::LuaEngine::getInstance()->executeString(lua_tostring(L, 1)));
    return 1;
}

TEST_F(LuaRunnerTest, EndlessScriptsFailAtTheirBudget) {
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    lua->registerFunction("nested", &nestedRun);
    struct Way {
        // The script name expected in the error. Lua's chunk name marks = and @ are not part of
        // it, so "=endless" shows as endless.
        const char* name;
        std::function<int(const std::string&)> run;
    };
    const Way ways[] = {
        {"(string)", [&](const std::string& body) { return lua->executeString(body.c_str()); }},
        {"endless", [&](const std::string& body) { return lua->executeBuffer(body.data(), body.size(), "=endless"); }},
        {"chunks/endless.lua",
         [&](const std::string& body) {
             // Releases the chunk after its single run, so the many bodies do not leave compiled
             // chunks behind.
             int ref = lua->loadChunk(body.data(), body.size(), "@chunks/endless.lua");
             int r = lua->executeChunk(ref);
             lua->releaseChunk(ref);
             return r;
         }},
        {"(string)",
         [&](const std::string& body) {
             // Running this text only defines the function and returns nothing, hence 0. The loop
             // starts with the call below, and the error names (string) because the function was
             // compiled from there.
             EXPECT_EQ(lua->executeString(("function endless() " + body + " end").c_str()), 0);
             return lua->executeGlobalFunction("endless");
         }},
    };
    for (const Way& way : ways) {
        for (const char* body : kEndless) {
            logLines.clear();
            // Several bodies end with return 1 after a pcall. A result of 0 shows that the budget
            // error was not caught there and ended the whole run.
            EXPECT_EQ(way.run(body), 0) << way.name << ": " << body;
            const std::string error = std::string("script ") + way.name + ": ran past its budget";
            EXPECT_EQ(lua->lastError(), error) << body;
            EXPECT_TRUE(logged("lua: " + error)) << body;
            EXPECT_EQ(lua_gettop(lua->getLuaState()), 0);
            // A million rounds fit within one budget, so this would fail if the stopped run had
            // left its budget spent.
            EXPECT_EQ(lua->executeString("for i = 1, 1e6 do end return 1"), 1) << lua->lastError();
        }
    }
    // A module stopped while it loads is loaded again by the next require, not taken for a loop.
    put("game_field/luaVill/endless.lua", "while true do end");
    // The second round must run out of budget again. If the stopped module were still marked as
    // loading, it would report that it requires itself. The error names the script that called
    // require, not the module.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lua->executeString("return require('endless')"), 0);
        EXPECT_EQ(lua->lastError(), "script (string): ran past its budget") << i;
    }
}

}  // namespace
