// The names of the server's codes.
#include <gtest/gtest.h>

#include <climits>

#include "Protocol/CsPkg.h"
#include "Protocol/ServerCodes.h"

using namespace pelmobile;

// Each row pairs a lookup function with a code and the exact text it must return. A code without a
// name gets the function's None text rather than a null pointer, so 5131, one past the named 5130,
// gives eCLIGEC_None.
TEST(ServerCodes, Names) {
    struct {
        const char* (*fn)(int);
        int code;
        const char* name;
    } cases[] = {
        {CliGameErrToStr, 5124, "eCLIGEC_None"},       {CliGameErrToStr, 6144, "eCLIGEC_None"},
        {CliGameErrToStr, 5131, "eCLIGEC_None"},       {CliGameErrToStr, 5122, "eCLIGEC_VerNotMatch"},
        {CliGameErrToStr, 5130, "eCLIGEC_NameRepeat"}, {CliGameErrToStr, 5890, "eCLIGEC_RoomFull"},
        {CliGameErrToStr, 0, "eCLIGEC_None"},          {CliGameNotifyToStr, 4609, "eCLIGEC_OpenLgc"},
        {CliGameNotifyToStr, 4865, "eCLIGNT_Relay"},   {CliGameNotifyToStr, 5377, "eCLIGNT_None"},
        {CliGameNotifyToStr, INT_MIN, "eCLIGNT_None"}, {CliGameOpToStr, 0, "eCLIGOPT_None"},
        {CliGameOpToStr, 4868, "eCLIGOPT_Ping"},       {CliGameOpToStr, 5380, "eCLIGOPT_AddFrame"},
        {CliGameOpToStr, 5381, "eCLIGOPT_None"},
    };
    for (auto c : cases) EXPECT_STREQ(c.name, c.fn(c.code)) << c.code;
}

// A None name doesn't mean a zero code: INT_MIN is named eCLIGNT_None above, yet
// NoCliNotify(INT_MIN) must be false.
TEST(ServerCodes, NoneIsZeroOnly) {
    for (int code : {0, 1, -1, 4864, INT_MIN, INT_MAX}) {
        EXPECT_EQ(code == 0, NoCliNotify(code)) << code;
        EXPECT_EQ(code == 0, NoCliErr(code)) << code;
    }
}

TEST(CommandTable, IdsAndMemberNames) {
    // Checked at compile time, so a shifted id stops the build.
    static_assert(CsCmd::s2CNotify == 337 && CsCmd::c2SPing == 4361 && CsCmd::c2SOSSHotPointReq == 5379);
    static_assert(CsCmd::localLinkStop == 1 && CsCmd::localConnectorStop == 4);
    EXPECT_STREQ("c2SPing", CsCmdName(CsCmd::c2SPing));
    EXPECT_STREQ("s2CRankRsp", CsCmdName(5122));
    EXPECT_STREQ("c2SSmapleOSSReportReq", CsCmdName(5378));
    // Unlike the names above, an id without a name gives null here, even a declared one such as
    // localTimeout.
    EXPECT_EQ(nullptr, CsCmdName(CsCmd::localTimeout));
    EXPECT_EQ(nullptr, CsCmdName(4000));
    int named = 0;
    // Each named id adds 1, so a command named or dropped below 6000 changes the total.
    for (int id = 0; id < 6000; ++id) named += CsCmdName(id) != nullptr;
    EXPECT_EQ(34, named);
}
