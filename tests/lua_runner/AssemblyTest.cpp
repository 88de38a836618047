// Assembling a script's text from its import headers, the text and chunk caches, and the launch
// rules (whole text or "main").
#include <cstring>

#include "Common/MD5Manager.h"
#include "Common/ProgramConstants.h"
#include "LuaFixture.h"

namespace {

// The folder is one level below game_field, so for this script a single ../ still lands inside the
// root and a second one would leave it.
const char* kMain = "game_field/luaVill/a.lua";

// Launches each main text and compares the text the runner put together. Imported texts stand in
// front in header order, and the main text follows with its header marks still in it, which Lua
// skips as comments.
TEST_F(LuaRunnerTest, HeaderAssembly) {
    struct Case {
        const char* what;
        std::string main;      // text of kMain (or of mainPath)
        const char* second;    // a second script, or null
        std::string expected;  // the assembled text, with each file's text standing for itself
        // Null stands for kMain. The one case that sets it needs a script two folders deep, where
        // ../../ ends exactly at game_field.
        const char* mainPath;
    };
    put("game_field/luaVill/common/b.lua", "B;");
    put("game_field/luaVill/h1.lua", "1;");
    put("game_field/luaVill/h2.lua", "2;");
    put("game_field/luaVill/h3.lua", "3;");
    put("game_field/luaVill/h4.lua", "4;");
    put("game_field/luaVill/h5.lua", "5;");
    put("game_field/luaVill/h6.lua", "6;");
    put("game_field/luaVill/two.lua", "T;");
    put("game_field/c.lua", "C;");
    put("game_field/x.lua", "X;");
    // Five imports fill every place in front of the main text. With a second script, that script
    // takes the last place, so h5.lua drops out and the result starts 1;2;3;4;T;.
    const std::string five = "--#h1.lua#--#h2.lua#--#h3.lua#--#h4.lua#--#h5.lua#";
    // The name between the marks is 54 characters long. Its case puts h2.lua after it to show that
    // a refused header is passed over and the analysis goes on.
    const std::string longName = "--#" + std::string(50, 'q') + ".lua#";
    const Case cases[] = {
        {"no header", "M", nullptr, "M", nullptr},
        {"one header", "--#common/b.lua#M", nullptr, "B;--#common/b.lua#M", nullptr},
        {"five headers in their order", five, nullptr, "1;2;3;4;5;" + five, nullptr},
        {"a sixth header is left out", five + "--#h6.lua#", nullptr, "1;2;3;4;5;" + five + "--#h6.lua#", nullptr},
        {"a second script leaves room for four", five, "game_field/luaVill/two.lua", "1;2;3;4;T;" + five, nullptr},
        {"../ climbs to game_field", "--#../c.lua#", nullptr, "C;--#../c.lua#", nullptr},
        {"two ../ from a sub folder", "--#../../x.lua#", nullptr, "X;--#../../x.lua#", "game_field/luaVill/sub/a.lua"},
        {"../ beyond game_field is refused", "--#../../x.lua#--#h1.lua#", nullptr, "1;--#../../x.lua#--#h1.lua#",
         nullptr},
        {"../ inside the path is refused", "--#common/../../../x.lua#", nullptr, "--#common/../../../x.lua#", nullptr},
        {"a header path of 50 characters is refused", longName + "--#h2.lua#", nullptr, "2;" + longName + "--#h2.lua#",
         nullptr},
        {"an unreadable import is skipped", "--#none.lua#--#h3.lua#", nullptr, "3;--#none.lua#--#h3.lua#", nullptr},
        {"an open header ends the analysis", "--#h1.lua#--#h2.lua", nullptr, "1;--#h1.lua#--#h2.lua", nullptr},
        {"require(\" turns headers off", "--#h1.lua# x = require(\"m\")", nullptr, "--#h1.lua# x = require(\"m\")",
         nullptr},
    };
    FakeTask task;
    for (const Case& c : cases) {
        const char* path = c.mainPath ? c.mainPath : kMain;
        // Most cases reuse the path of kMain with another text. Without emptying the cache, the
        // text kept from the case before could be launched instead of the one just written.
        mgr->ClearCacheLuaBuffer();
        put(std::string(path), c.main);
        // The result is ignored on purpose, because texts such as "M" or "B;" are not valid Lua
        // and cannot run. What counts is the assembled text, which stays readable after a failed
        // launch.
        launch(task, path, 1, c.second);
        // This must stop the test on null, since the next line builds a std::string from the
        // pointer.
        ASSERT_NE(mgr->CurrentText(), nullptr) << c.what;
        EXPECT_EQ(std::string(mgr->CurrentText()), c.expected) << c.what;
        // A launch has to leave its path slots empty even when the script fails, or paths of one
        // case could turn up in the next.
        for (int slot = 0; slot < LuaExecuteMgr::kPathSlots; ++slot)
            EXPECT_STREQ(mgr->ScriptPath(slot), "") << c.what << ", slot " << slot;
    }
    // The log is not cleared between the cases, so the refusal from the middle of the table can
    // still be found here. The line names the importing script first, then the path as written in
    // the header.
    EXPECT_TRUE(logged("lua import refused in game_field/luaVill/a.lua: ../../x.lua"));
}

// The dotted name lib.util becomes lib/util.lua below the search path. The text also carries a
// header for h1.lua, which this test never writes, because require(" in the text switches header
// imports off.
TEST_F(LuaRunnerTest, RequireGoesThroughTheSearchPath) {
    put("game_field/luaVill/lib/util.lua", "return { twice = function(v) return v * 2 end }");
    put(kMain, "--#h1.lua#\nlocal u = require(\"lib.util\")\nfunction main() return u.twice(2) end\nreturn u.twice(3)");
    FakeTask task;
    EXPECT_TRUE(launch(task, kMain, 1));
    EXPECT_TRUE(mgr->IsRequireImport());
    // Calls the function on the engine directly instead of through a second launch. It gives 2 * 2
    // = 4, while the whole text returned 6, so the two results cannot be mixed up.
    EXPECT_EQ(engine::LuaEngine::getInstance()->executeGlobalFunction("main"), 4);
}

// A launch succeeds when the script's result, turned into an integer, is not zero. So -3 passes,
// 0.9 is cut to 0 and fails, and the string '1' counts as 0 because strings are not converted.
TEST_F(LuaRunnerTest, ResultOfALaunch) {
    struct Case {
        const char* body;
        bool ok;
    };
    const Case cases[] = {
        {"return 1", true},    {"return true", true},  {"return 0", false}, {"return nil", false},
        {"return '1'", false}, {"return 0.9", false},  {"return -3", true}, {"error('x')", false},
        {"return +", false},   {"local x = 1", false},
    };
    FakeTask task;
    for (const Case& c : cases) {
        EXPECT_EQ(runBody(task, c.body), c.ok) << c.body;
        // The flag stays true even for a runtime or syntax error. It tells that a text was there
        // to launch, not that the launch succeeded; MissingMainScript shows the cases that make it
        // false.
        EXPECT_TRUE(mgr->_GetLuaValid()) << c.body;
    }
    EXPECT_TRUE(logged("lua error:"));
}

// A phase that never ends fails at its budget, in the whole text and in "main", and play goes on.
TEST_F(LuaRunnerTest, EndlessPhasesFailAtTheirBudget) {
    struct Case {
        const char* body;
        bool whole, main;  // the whole text's launch, then the same object's launch of "main"
    };
    // In the second case main is defined before the loop uses up the budget, so the next launch
    // can still call it and succeeds. In the third the whole text ends at once and main hangs
    // inside pcall, which must not swallow the budget error and let main return 1.
    const Case cases[] = {
        {"while true do end", false, false},
        {"function main() return 1 end for i = 1, 1e18 do end return 1", false, true},
        {"function main() local ok = pcall(function() repeat until false end) return 1 end return 1", true, false},
    };
    const char* const error = "lua error: script game_field/luaVill/t.lua: ran past its budget";
    FakeTask task;
    for (const Case& c : cases) {
        // Without this, an error line left by the case before would satisfy the check below.
        logLines.clear();
        EXPECT_EQ(runBody(task, c.body), c.whole) << c.body;
        EXPECT_EQ(launch(task, "game_field/luaVill/t.lua", 1), c.main) << c.body;
        EXPECT_TRUE(logged(error)) << c.body;
        EXPECT_TRUE(mgr->_GetLuaValid()) << c.body;
    }
    // After all the stopped runs an ordinary script must pass in both phases, so no spent budget
    // is carried over.
    EXPECT_TRUE(runBody(task, "function main() return 1 end return 1"));
    EXPECT_TRUE(launch(task, "game_field/luaVill/t.lua", 1));
}

// When no main text can be had, the launch fails, the valid flag turns false, the last script id
// is -1 and the path slot is emptied.
TEST_F(LuaRunnerTest, MissingMainScript) {
    FakeTask task;
    int id = 3;
    EXPECT_FALSE(launch(task, "game_field/luaVill/none.lua", 3, nullptr, &id));
    EXPECT_FALSE(mgr->_GetLuaValid());
    EXPECT_EQ(mgr->LastScriptId(), -1);
    EXPECT_STREQ(mgr->ScriptPath(0), "");
    // An empty file reads as no file.
    put("game_field/luaVill/empty.lua", "");
    EXPECT_FALSE(launch(task, "game_field/luaVill/empty.lua", 3));
    EXPECT_FALSE(mgr->_GetLuaValid());
    // A path that does not fit its slot fails the launch the same way.
    const std::string longPath = "game_field/luaVill/" + std::string(31, 'p');  // 50 characters
    // The file is written under the long path, so the launch fails for the length of the path and
    // not because the file is missing.
    put(longPath, "return 1");
    EXPECT_FALSE(launch(task, longPath.c_str(), 3));
    EXPECT_FALSE(mgr->_GetLuaValid());
    EXPECT_TRUE(logged("lua path refused"));
    // A good script after three failures turns the flag true again, so an earlier failure does not
    // stick.
    put(kMain, "return 1");
    EXPECT_TRUE(launch(task, kMain, 3));
    EXPECT_TRUE(mgr->_GetLuaValid());
}

// The runner calls "main" only when the object that ran last launches the same script again; after
// another object it runs the whole text. The globals runs and mains count the two kinds of launch.
TEST_F(LuaRunnerTest, SameObjectCallsMainOtherObjectsRunTheWholeText) {
    put(kMain, "runs = (runs or 0) + 1 function main() mains = (mains or 0) + 1 return 1 end return 1");
    FakeTask a, b;
    // The ids go in by pointer because a launch may change them: idB starts at 20 and ends at 10,
    // the id under which the text is already cached.
    int idA = 10, idB = 20;
    auto runA = [&] { return launch(a, kMain, 10, nullptr, &idA); };
    auto runB = [&] { return launch(b, kMain, 20, nullptr, &idB); };

    EXPECT_TRUE(runA());
    EXPECT_TRUE(runA());
    EXPECT_EQ(global("runs"), 1);
    EXPECT_EQ(global("mains"), 1);

    EXPECT_TRUE(runB());  // B adopts A's script id
    EXPECT_EQ(idB, 10);
    EXPECT_TRUE(runA());  // A after B: the whole text again
    // The whole text ran for A, then B, then A again, which makes 3. A's second launch went to
    // main and raised mains instead.
    EXPECT_EQ(global("runs"), 3);
    EXPECT_EQ(global("mains"), 1);
    EXPECT_EQ(mgr->CachedTexts(), 1u);
    EXPECT_EQ(mgr->Compilations(), 1u);  // one compile for every run of the text

    // Emptying the cache forgets the text and the last id: the next run reads and compiles anew.
    mgr->ClearCacheLuaBuffer();
    EXPECT_EQ(mgr->CurrentText(), nullptr);
    EXPECT_EQ(mgr->LastScriptId(), -1);
    // Here runs is read without a fallback, which works because emptying the cache leaves the Lua
    // globals alone: 3 + 10 = 13.
    put(kMain, "runs = runs + 10 function main() return 1 end return 1");
    EXPECT_TRUE(runA());
    EXPECT_EQ(global("runs"), 13);
    EXPECT_EQ(mgr->Compilations(), 2u);
    // __OptimizeClose__ makes the next launch of the same object run the whole text.
    mgr->__OptimizeClose__();
    EXPECT_TRUE(runA());
    // Another 10 on top of 13 proves that the whole text ran; a call of main would have left 13.
    EXPECT_EQ(global("runs"), 23);
}

// The first launch runs the whole text and succeeds. The second one looks for main, finds the
// number 3 and fails, yet the text itself still counts as valid.
TEST_F(LuaRunnerTest, MainThatIsNotAFunctionFails) {
    put(kMain, "main = 3 return 1");
    FakeTask a;
    EXPECT_TRUE(launch(a, kMain, 1));
    EXPECT_FALSE(launch(a, kMain, 1));
    EXPECT_TRUE(mgr->_GetLuaValid());
}

TEST_F(LuaRunnerTest, ContentDigestOfTheCurrentText) {
    // Before the first launch the digest is sixteen zero bytes. It is compared with memcmp because
    // a string comparison would stop at the first zero.
    EXPECT_EQ(std::memcmp(mgr->_GetContentMD5(), "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    put(kMain, "return 1");
    FakeTask a;
    launch(a, kMain, 1);
    unsigned char want[16];
    // The length 8 covers the characters of the text without the terminating zero. The text has no
    // headers, so the assembled text equals the file.
    CMD5_Manager::Digest("return 1", 8, program_constants::kScriptDigestSeed, want);
    EXPECT_EQ(std::memcmp(mgr->_GetContentMD5(), want, 16), 0);
}

// With true a path goes to the next free slot from the front, and with false to slot 5. An empty
// path takes no slot, so b.lua lands in slot 1 directly after a.lua.
TEST_F(LuaRunnerTest, PathSlots) {
    mgr->setScript("game_field/luaVill/a.lua", true);
    mgr->setScript("", true);
    mgr->setScript("game_field/luaVill/b.lua", true);
    mgr->setScript("game_field/luaVill/z.lua", false);
    EXPECT_STREQ(mgr->ScriptPath(0), "game_field/luaVill/a.lua");
    EXPECT_STREQ(mgr->ScriptPath(1), "game_field/luaVill/b.lua");
    EXPECT_STREQ(mgr->ScriptPath(5), "game_field/luaVill/z.lua");
    // Slots 2 to 4 are still free at this point, so five more paths are enough to fill them to the
    // end.
    for (int i = 0; i < 5; ++i) mgr->setScript("game_field/luaVill/more.lua", true);
    EXPECT_STREQ(mgr->ScriptPath(4), "game_field/luaVill/more.lua");
    mgr->CleanShareLua();
    for (int i = 0; i < LuaExecuteMgr::kPathSlots; ++i) EXPECT_STREQ(mgr->ScriptPath(i), "");
}

}  // namespace

namespace {

// A script can overwrite the native functions in the shared Lua state, as this one does with two
// of them. Resetting must register them again and make the engine the current one, even after it
// was removed.
TEST_F(LuaRunnerTest, TheRunnerInstallsTheEngineAndResetsIt) {
    EXPECT_EQ(engine::ScriptEngineManager::getInstance()->getScriptEngine(), engine::LuaEngine::getInstance());
    EXPECT_EQ(engine::LuaEngine::getInstance()->searchPaths(), (std::vector<std::string>{"game_field/luaVill"}));
    put(kMain, "cppZanRand = nil cppZanExchange = 3 return 1");
    FakeTask a;
    EXPECT_TRUE(launch(a, kMain, 1));
    engine::ScriptEngineManager::getInstance()->removeScriptEngine();
    mgr->resetEngine();
    EXPECT_EQ(engine::ScriptEngineManager::getInstance()->getScriptEngine(), engine::LuaEngine::getInstance());
    // The id is back at -1, so the next launch runs a whole text instead of calling a main the new
    // state never defined.
    EXPECT_EQ(mgr->LastScriptId(), -1);
    EXPECT_TRUE(runBody(a, "return type(cppZanRand) == 'function' and cppZanExchange('g', 'iA') == 5"));
}

}  // namespace
