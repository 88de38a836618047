/*
 * Checks time spans on the simulated clock, with log lines caught by a replaced sink.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/TimeStatistic.h"
#include "clock/Clock.h"
#include "engine/Log.h"

TEST(TimeStatistic, MeasuresOnTheClockAndLogs) {
    platform::clock::useSimulated();
    std::vector<std::string> lines;
    auto old = engine::setLogSink([&](const std::string& l) { lines.push_back(l); });
    TimeStatistic* ts = TimeStatistic::getInstance();
    EXPECT_EQ(ts, TimeStatistic::getInstance());
    EXPECT_TRUE(ts->init());
    TimeStatistic::TSData d;
    ts->start();
    ts->start(d);
    platform::clock::advanceMicros(12500);
    // 12500 microseconds are 12.5 ms. endget logs nothing and leaves d's start in place, so end
    // can measure it again.
    EXPECT_FLOAT_EQ(ts->endget(d, "quiet"), 12.5f);
    EXPECT_TRUE(lines.empty());
    EXPECT_FLOAT_EQ(ts->end(d, "load"), 12.5f);
    ts->end("all");
    // The sink holds lines by reference, so it must go before lines is destroyed.
    engine::setLogSink(old);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[load](1) dt = 12.500000(ms)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[all] dt = 12.500000(ms)"), std::string::npos) << lines[1];
    TimeStatistic::destroyInstance();
    platform::clock::useReal();
}
