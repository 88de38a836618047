// The four native functions: exchange reads, writes and clears; remote calls and their signatures;
// random numbers; debug output; and scripts that try the limits.
#include <cfloat>
#include <climits>

#include "Common/PlatRandom.h"
#include "LuaFixture.h"

namespace {

// Runs each exchange operation in its short and long form. Results go to globals and are judged in
// the script's return value, while writes are checked on the fake object afterwards.
TEST_F(LuaRunnerTest, ExchangeReadsWritesAndClears) {
    FakeTask t;
    // An unknown name reads as 0, but an unknown operation such as "x" returns no value at all,
    // which select("#", ...) tells apart from nil. Writes to read-only or unknown names are
    // dropped without ending the script.
    ASSERT_TRUE(runBody(t, R"(
        r_a = cppZanExchange("g", "iA")
        r_f = cppZanExchange("get", "fX")
        r_s = cppZanExchange("g", "sName")
        r_l = cppZanExchange("g", "sLabel")
        r_long = cppZanExchange("g", "sLong")
        r_none = cppZanExchange("g", "iUnknown")
        r_other = select("#", cppZanExchange("x", "iA"))
        cppZanExchange("s", "iA", 42.9)
        cppZanExchange("set", "fX", 0.25)
        cppZanExchange("s", "sName", "alice")
        cppZanExchange("s", "iRO", 7)
        cppZanExchange("s", "sLabel", "no")
        cppZanExchange("s", "iUnknown", 1)
        cppZanExchange("c", 2.9, 5)
        cppZanExchange("clear", -1, 0)
        return r_a == 5 and r_f == 1.5 and r_s == "bob" and r_l == "label" and r_long == "" and r_none == 0
            and r_other == 0
    )"));
    // The fraction is cut off, not rounded: 42.9 is stored as 42. The clear call treats its
    // numbers alike, so 2.9 arrives as 2 below.
    EXPECT_EQ(t.iA, 42);
    EXPECT_EQ(t.fX, 0.25f);
    EXPECT_STREQ(t.sName, "alice");
    EXPECT_EQ(t.iRO, 11);
    EXPECT_EQ(t.modified, (std::vector<std::string>{"iA", "fX", "sName"}));  // read-only writes: no notice
    EXPECT_EQ(t.clears, (std::vector<std::pair<int, int>>{{2, 5}, {-1, 0}}));
    EXPECT_EQ(mgr->RecordsUsed(), 0);  // bindings end with the launch
}

// A binding made on first use serves the rest of the run and is dropped at its end. vBump raises
// iRO behind the script's back, which makes a kept value visible: both reads give 11, hence 11 *
// 100 + 11 = 1111.
TEST_F(LuaRunnerTest, BindingsLiveForOneLaunch) {
    put("game_field/luaVill/t.lua", R"(
        local first = cppZanExchange("g", "iRO")
        cppZanRemoteCall("vBump", "")
        local again = cppZanExchange("g", "iRO")
        cppZanExchange("s", "iA", cppZanExchange("g", "iA") + 1)
        seen = first * 100 + again
        return first == again
    )");
    FakeTask t;
    EXPECT_TRUE(launch(t, "game_field/luaVill/t.lua", 1));
    EXPECT_EQ(global("seen"), 1111);  // a read-only variable keeps its first read within the run
    // The two names are iRO and iA. Each is used twice, the second use finds the existing binding,
    // and the remote call adds none.
    EXPECT_EQ(t.binds, 2);            // each name is asked for once per run
    // The number differs from the first launch, so the whole text runs again. With the same number
    // the runner would call main, which this script does not define.
    EXPECT_TRUE(launch(t, "game_field/luaVill/t.lua", 2));
    EXPECT_EQ(global("seen"), 1212);  // the next run reads it anew
    EXPECT_EQ(t.iA, 7);
}

// Values that do not fit end at the nearest limit of the target type, and NaN becomes 0. The
// limits depend on the type: 1e12 is too big for an int32 but is an ordinary float.
TEST_F(LuaRunnerTest, NumbersSaturateOnTheirWayIn) {
    FakeTask t;
    struct Case {
        const char* value;
        int32_t i;
        float f;
    };
    const Case cases[] = {
        {"0/0", 0, 0.f},          {"1/0", INT_MAX, FLT_MAX},     {"-1/0", INT_MIN, -FLT_MAX},
        {"1e12", INT_MAX, 1e12f}, {"-1e300", INT_MIN, -FLT_MAX}, {"-2.5", -2, -2.5f},
    };
    for (const Case& c : cases) {
        // Sends the same value through three conversions: an integer write, a float write and an
        // integer argument of a remote call. iAdd with 0 hands the argument back unchanged, and
        // iNr stores it for the check.
        std::string body = std::string("cppZanExchange('s', 'iA', ") + c.value + ") cppZanExchange('s', 'fX', " +
                           c.value + ") cppZanExchange('s', 'iNr', cppZanRemoteCall('iAdd', 'II', " + c.value +
                           ", 0)) return 1";
        ASSERT_TRUE(runBody(t, body)) << c.value;
        EXPECT_EQ(t.iA, c.i) << c.value;
        EXPECT_EQ(t.fX, c.f) << c.value;
        EXPECT_EQ(t.extra["iNr"], c.i) << c.value;  // an operation's argument saturates the same way
    }
    ASSERT_TRUE(runBody(t, "cppZanExchange('c', 0/0, 1e20) return 1"));
    // Clear arguments follow the same rule: NaN gives 0 and 1e20 gives INT_MAX.
    EXPECT_EQ(t.clears.back(), std::make_pair(0, INT_MAX));
}

// sName has 16 bytes including the terminating zero, so 15 characters are the longest text it
// takes. A longer one is refused as a whole and the old text stays, instead of being cut to fit.
TEST_F(LuaRunnerTest, StringWritesMustFitTheirStorage) {
    FakeTask t;
    ASSERT_TRUE(runBody(t, "cppZanExchange('s', 'sName', string.rep('y', 15)) return 1"));
    EXPECT_STREQ(t.sName, "yyyyyyyyyyyyyyy");
    ASSERT_TRUE(runBody(t, "cppZanExchange('s', 'sName', string.rep('z', 16)) return 1"));
    EXPECT_STREQ(t.sName, "yyyyyyyyyyyyyyy");  // refused: 16 characters do not fit 16 bytes
    ASSERT_TRUE(runBody(t, "cppZanExchange('s', 'sName', string.rep('z', 100000)) return 1"));
    // A missing value and a table are refused too, without raising an error, so the script still
    // reaches its return.
    ASSERT_TRUE(runBody(t, "cppZanExchange('s', 'sName') cppZanExchange('s', 'sName', {}) return 1"));
    EXPECT_STREQ(t.sName, "yyyyyyyyyyyyyyy");
    // A number is accepted for a string variable and written as its text. Remote calls are
    // stricter: sEcho refuses a number.
    ASSERT_TRUE(runBody(t, "cppZanExchange('s', 'sName', 12) return 1"));
    EXPECT_STREQ(t.sName, "12");
    // Just the write of fifteen y and the write of 12 were carried out; refused writes give the
    // object no notice.
    EXPECT_EQ(t.modified.size(), 2u);
    EXPECT_TRUE(logged("lua write refused: sName holds 15 characters, the text has 16"));
}

// Each new name takes one record for the rest of the run. The 501st finds none left, so its write
// is dropped and its read gives 0, while iN1 keeps working through the record it already has.
TEST_F(LuaRunnerTest, AtMost500NamesBindInOneRun) {
    FakeTask t;
    ASSERT_TRUE(runBody(t, R"(
        for i = 1, 501 do cppZanExchange("s", "iN" .. i, i) end
        last = cppZanExchange("g", "iN501")
        firstAgain = cppZanExchange("g", "iN1")
        return 1
    )"));
    EXPECT_EQ(t.extra.size(), 500u);
    EXPECT_EQ(t.extra.count("iN501"), 0u);
    EXPECT_EQ(global("last"), 0);
    EXPECT_EQ(global("firstAgain"), 1);
    EXPECT_TRUE(logged("lua bind refused: more than 500 names in one run (iN501)"));
    // Names are told apart by their first 30 characters.
    ASSERT_TRUE(runBody(t, R"(
        cppZanExchange("s", "iN" .. string.rep("k", 28) .. "one", 3)
        cut = cppZanExchange("g", "iN" .. string.rep("k", 28) .. "two")
        return 1
    )"));
    // "iN" and 28 times k make exactly 30 characters, so the endings "one" and "two" are beyond
    // the compared part. Both names share one binding, and the read returns the 3 just written.
    EXPECT_EQ(global("cut"), 3);
}

// The signature has one letter per argument, in upper or lower case, and at most nine. One letter
// too many or an unknown letter stops the call before it reaches the object.
TEST_F(LuaRunnerTest, RemoteCallSignatures) {
    FakeTask t;
    // The nine arguments come back as binary digits, so a lost or swapped one would show:
    // 101010101 is 256 + 64 + 16 + 4 + 1 = 341. An argument the operation does not use is ignored,
    // so 4 + 5 still gives 9.
    ASSERT_TRUE(runBody(t, R"(
        nine = cppZanRemoteCall("iNine", "IIIIIIIII", 1, 0, 1, 0, 1, 0, 1, 0, 1)
        ten = select("#", cppZanRemoteCall("iNine", "IIIIIIIIII", 1, 0, 1, 0, 1, 0, 1, 0, 1, 0))
        lower = cppZanRemoteCall("iAdd", "ii", 2, 3)
        badLetter = select("#", cppZanRemoteCall("iAdd", "IX", 2, 3))
        half = cppZanRemoteCall("fHalf", "f", 3)
        echo = cppZanRemoteCall("sEcho", "S", "hi")
        trailing = cppZanRemoteCall("iAdd", "IIS", 4, 5, "ignored")
        noResult = select("#", cppZanRemoteCall("vBump", ""))
        unknown = select("#", cppZanRemoteCall("iNothing", ""))
        return nine == 341 and ten == 0 and lower == 5 and badLetter == 0 and half == 1.5 and echo == "<hi>"
            and trailing == 9 and noResult == 0 and unknown == 0
    )"));
    // The list holds the accepted calls in order. The ten-letter call, the one with the letter X
    // and the unknown name are absent.
    EXPECT_EQ(t.calls, (std::vector<std::string>{"iNine", "iAdd", "fHalf", "sEcho", "iAdd", "vBump"}));
    EXPECT_TRUE(logged("luaCall Fail: iNine"));
    EXPECT_TRUE(logged("luaCall Fail: iAdd"));
}

// The signature and the actual Lua value must both match what the operation expects. Lua's usual
// conversion between numbers and text is not applied, so '2' is no integer here.
TEST_F(LuaRunnerTest, OperationsRefuseMissingOrMistypedArguments) {
    struct Case {
        const char* call;
    };
    const Case cases[] = {
        {"cppZanRemoteCall('iAdd', 'II', 1)"},       // the second argument is missing
        {"cppZanRemoteCall('iAdd', 'I', 1, 2)"},     // the signature gives one argument only
        {"cppZanRemoteCall('iAdd', 'IS', 1, 'x')"},  // typed as a string
        {"cppZanRemoteCall('iAdd', 'IF', 1, 2)"},    // typed as a float
        {"cppZanRemoteCall('iAdd', 'II', 1, '2')"},  // a text where a number belongs
        {"cppZanRemoteCall('sEcho', 'S', 5)"},       // a number where a text belongs
        {"cppZanRemoteCall('sEcho', 'S')"},         {"cppZanRemoteCall('sEcho', 'S', nil)"},
        {"cppZanRemoteCall('fHalf', '', 2)"},       {"cppZanRemoteCall('fHalf')"},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps its call list empty unless this very call gets through.
        FakeTask t;
        logLines.clear();
        // The count of results must be 0. A returned nil would count as 1, so this separates a
        // refused call from one that returned nil.
        std::string body = std::string("return select('#', ") + c.call + ") == 0";
        EXPECT_TRUE(runBody(t, body)) << c.call;
        EXPECT_TRUE(t.calls.empty()) << c.call;
        EXPECT_TRUE(logged("luaCall Fail: ")) << c.call;
    }
}

// Each cppZanRand call takes one number from the battle generator with the range 100, 0, unless
// the object supplies a replacement.
TEST_F(LuaRunnerTest, RandomNumbersThroughTheObject) {
    FakeTask t;
    BattleInitRand(1234);
    ASSERT_TRUE(runBody(t, "a = cppZanRand() b = cppZanRand() return 1"));
    // Seeding again with the same number restarts the sequence, so two direct draws must repeat
    // what the script got, in the same order.
    BattleInitRand(1234);
    int first = BattleRangeRand(100, 0);
    int second = BattleRangeRand(100, 0);
    EXPECT_EQ(global("a"), first);
    EXPECT_EQ(global("b"), second);
    // 0 is included because it is a valid replacement and must not be taken for "none set".
    for (int replace : {0, 77}) {
        t.randReplace = replace;
        ASSERT_TRUE(runBody(t, "a = cppZanRand() return 1"));
        EXPECT_EQ(global("a"), replace);
    }
}

TEST_F(LuaRunnerTest, DebugOutputOnlyWithTheSwitch) {
    FakeTask t;
    ASSERT_TRUE(runBody(t, "cppZanDebug('screen', 'one') cppZanDebug('file', 'two') return 1"));
    EXPECT_TRUE(t.prints.empty());
    // The switch applies to later calls: nothing printed before it is delivered afterwards. With
    // it on, both kinds of output reach the object, long text arrives uncut and a call without
    // arguments prints an empty text.
    mgr->__SetOutputSwitch__(true);
    ASSERT_TRUE(runBody(t,
                        "cppZanDebug('screen', 'one') cppZanDebug('file', string.rep('w', 5000)) "
                        "cppZanDebug() return 1"));
    ASSERT_EQ(t.prints.size(), 3u);
    EXPECT_EQ(t.prints[0], "one");
    EXPECT_EQ(t.prints[1].size(), 5000u);
    EXPECT_EQ(t.prints[2], "");
}

TEST_F(LuaRunnerTest, LaunchesDoNotNest) {
    put("game_field/luaVill/inner.lua", "inner = (inner or 0) + 1 return 1");
    FakeTask outer, inner;
    // Starts as true so that the check below fails if the hook was never called.
    bool nested = true;
    // vHook calls back into the test while the outer script is still running, which is the moment
    // when a second launch has to be refused.
    outer.onCall = [&] {
        mgr->setScript("game_field/luaVill/inner.lua", true);
        int id = 2;
        nested = mgr->LaunchScript(&inner, id, 2);
    };
    ASSERT_TRUE(runBody(outer, "cppZanRemoteCall('vHook', '') after = cppZanExchange('g', 'iA') return 1"));
    EXPECT_FALSE(nested);
    // The expression is evaluated in Lua and gives 1 when the global inner was never set, so no
    // line of the inner script ran.
    EXPECT_EQ(global("inner == nil and 1 or 0"), 1);
    EXPECT_EQ(global("after"), 5);  // the outer run still reaches its own object
    EXPECT_TRUE(logged("lua launch refused: a script is running"));
    // Afterwards the inner script runs normally.
    EXPECT_TRUE(launch(inner, "game_field/luaVill/inner.lua", 2));
}

// Wrong or missing arguments and a throwing operation must cost the script nothing but the result
// of that call. The launch succeeds only if every statement was passed and vThrow gave no value.
TEST_F(LuaRunnerTest, HostileScriptsStayInside) {
    FakeTask t;
    // A failing operation, calls with junk, and natives called with nothing at all.
    EXPECT_TRUE(runBody(t, R"(
        local n = select("#", cppZanRemoteCall("vThrow", ""))
        cppZanRemoteCall() cppZanRemoteCall(nil, nil) cppZanRemoteCall({}, {}, {})
        cppZanExchange() cppZanExchange(nil, nil, nil) cppZanExchange("g") cppZanExchange("s", {}, {})
        cppZanExchange("c") cppZanDebug({}, {}) cppZanRand(1, 2, 3)
        cppZanRemoteCall("sEcho", "S", string.rep("e", 1000))
        return n == 0
    )"));
    EXPECT_TRUE(logged("operation failed"));
    // Natives outside a launch have no object to work on.
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    // Goes to the engine directly, so no launch has set an object. The natives then return no
    // values, and iRO stays at 11 because vBump did not reach the object.
    EXPECT_EQ(lua->executeString("return select('#', cppZanExchange('g', 'iA'))"), 0);
    EXPECT_EQ(lua->executeString("return select('#', cppZanRemoteCall('vBump', ''))"), 0);
    EXPECT_EQ(t.iRO, 11);
    // The sandbox holds for scripts run by the runner too.
    EXPECT_TRUE(runBody(t, "return io == nil and os == nil and debug == nil and dofile == nil and jit == nil"));
    // The slashes make this a bad module name, so require raises an error and the launch fails.
    EXPECT_FALSE(runBody(t, "return require('../../etc/passwd')"));
}

}  // namespace
