/*
 * Builds plix archives in memory and uses them to test three parts: the container's parser, the
 * data manager that mounts archives and reads files from them, and the version manager that
 * reports and downloads updates. The fixture writes the archives to a temporary folder, and JSON
 * naming them is packed into a binary block that a manager's Init takes. A manager is created,
 * initialised, driven and released in that order. The version manager reports through a callback
 * object whose calls are gathered in one string, so a test compares their whole sequence at once.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sdk/DataMgr.h"
#include "sdk/Nubin.h"
#include "sdk/PlixArchive.h"
#include "sdk/VersionMgr.h"

namespace {

// The header comes first, then the contents back to back. Both loops walk the same sorted map,
// which keeps the data in the order of the table's entries. An empty file gets an entry but adds
// no bytes.
std::string archiveBytes(const std::map<std::string, std::string>& files) {
    std::vector<plix::Entry> entries;
    for (auto& [p, c] : files) entries.push_back(plix::Entry{p, 0, c.size()});
    std::vector<unsigned char> head = plix::BuildHeader(entries);
    std::string s(head.begin(), head.end());
    for (auto& [p, c] : files) s += c;
    return s;
}

// Packs JSON as a 4-byte length, low byte first, then the text and a zero byte. The length counts
// that zero: "{}" gives 3, 0, 0, 0, '{', '}', 0. The terminator is never written here, it comes
// from the vector's zero fill.
std::vector<unsigned char> block(const std::string& json) {
    std::vector<unsigned char> b(json.size() + 5);
    uint32_t n = (uint32_t)json.size() + 1;
    for (int i = 0; i < 4; i++) b[i] = (unsigned char)(n >> (8 * i));
    std::memcpy(b.data() + 4, json.data(), json.size());
    return b;
}

class SdkTest : public ::testing::Test {
protected:
    // The process id in the folder name keeps test runs in parallel processes apart. The data
    // manager's faults, the version script and the nubin state live outside the fixture, so they
    // are put back before each test.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("sdk_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        vantu::SetDataMgrFaults({});
        vantu::ResetVersionScript();
        nubin::Reset();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The stream is a temporary that closes at the end of its statement, so the file has its full
    // size when the path is returned. A folder within the name must already exist.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The path goes into the JSON unescaped, so it must hold no quote or backslash. The size is a
    // parameter of its own so that a test can list a wrong one.
    std::string entry(const std::string& path, uint64_t size) {
        return R"({"url":"u","filename":"f","filesize":)" + std::to_string(size) + R"(,"filepath":")" + path +
               R"(","readonly":true})";
    }
    std::filesystem::path dir;
};

}  // namespace

TEST(PlixContainer, RoundTripAndRefusals) {
    std::string a = archiveBytes({{"a/x.txt", "hello"}, {"b.bin", ""}, {"c", "zz"}});
    std::vector<plix::Entry> out;
    ASSERT_EQ(plix::ParseTable(reinterpret_cast<const unsigned char*>(a.data()), a.size(), a.size(), out),
              plix::ParseResult::Ok);
    ASSERT_EQ(out.size(), 3u);
    // The parsed offsets count from the start of the archive, not from the end of the header, so
    // they index the whole string directly.
    EXPECT_EQ(a.substr(out[0].offset, out[0].size), "hello");
    EXPECT_EQ(a.substr(out[2].offset, out[2].size), "zz");

    auto parse = [](const std::string& s) {
        std::vector<plix::Entry> e;
        return plix::ParseTable(reinterpret_cast<const unsigned char*>(s.data()), s.size(), s.size(), e);
    };
    EXPECT_EQ(parse(a.substr(0, 10)), plix::ParseResult::TooShort);
    std::string bad = a;
    bad[0] = 'Q';
    EXPECT_EQ(parse(bad), plix::ParseResult::BadMagic);
    EXPECT_EQ(parse(a.substr(0, 30)), plix::ParseResult::BadTable);  // table past the end
    std::string shortData = a.substr(0, a.size() - 1);               // last entry past the end
    EXPECT_EQ(parse(shortData), plix::ParseResult::BadData);
    std::string huge = a;
    huge[8] = (char)0xFF;  // entry count beyond what the table holds
    EXPECT_EQ(parse(huge), plix::ParseResult::BadTable);
    std::string overflow = a;
    // With a size of 2^64 - 1, adding a non-zero offset wraps round to a small number, so a bounds
    // check on the plain sum would let this entry through.
    for (int i = 0; i < 8; i++) overflow[16 + 8 + i] = (char)0xFF;  // size near 2^64
    EXPECT_EQ(parse(overflow), plix::ParseResult::BadData);
    std::vector<plix::Entry> dup = {{"same", 0, 1}, {"same", 0, 1}};
    EXPECT_TRUE(plix::BuildHeader(dup).empty());
    std::vector<plix::Entry> empty = {{"", 0, 1}};
    EXPECT_TRUE(plix::BuildHeader(empty).empty());
}

TEST_F(SdkTest, TheDataManagerMountsListedArchivesOfTheListedSize) {
    std::string a1 = archiveBytes({{"x.txt", "first x"}, {"y.txt", "y"}});
    std::string a2 = archiveBytes({{"x.txt", "second x"}});
    std::string p1 = write("one.plix", a1), p2 = write("two.plix", a2), p3 = write("three.plix", a2);
    // The third entry lists one byte more than its file has and the fourth names a file that does
    // not exist. Both are passed over without failing Init, which leaves two mounted.
    std::string json = R"({"plix":{"filelist":[)" + entry(p1, a1.size()) + "," + entry(p2, a2.size()) + "," +
                       entry(p3, a2.size() + 1) + "," + entry((dir / "none.plix").string(), 4) +
                       R"(],"hasplix":true},"log_error":false})";
    vantu::IDataMgr* mgr = CreateDataMgr();
    ASSERT_NE(mgr, nullptr);
    auto b = block(json);
    ASSERT_TRUE(mgr->Init(b.data(), (unsigned)b.size()));
    EXPECT_EQ(mgr->MountedCount(), 2u);  // three.plix has another size than listed
    vantu::IDataQuery* q = mgr->GetDataQuery();
    vantu::IDataReader* r = mgr->GetDataReader();
    ASSERT_TRUE(q && r);
    unsigned x = q->GetFileID("x.txt");
    ASSERT_NE(x, 0xFFFFFFFFu);
    EXPECT_EQ(q->GetFileSize(x), 8u);
    char buf[16] = {};
    // The count goes in as the room in the buffer and comes back as the bytes read, so it has to
    // be set again before each call.
    unsigned n = sizeof buf;
    ASSERT_TRUE(r->ReadFile(x, 0, buf, &n));
    EXPECT_EQ(std::string(buf, n), "second x");  // the later archive hides the earlier
    n = 4;
    // The file has 8 bytes, so a read of 4 from offset 6 succeeds with the 2 that are left.
    ASSERT_TRUE(r->ReadFile(x, 6, buf, &n));
    EXPECT_EQ(std::string(buf, n), " x");
    n = 4;
    EXPECT_FALSE(r->ReadFile(x, 8, buf, &n));  // at the end
    EXPECT_EQ(n, 0u);
    n = 4;
    // The largest 64-bit offset plus 4 would wrap to 3, inside the file, yet the read must fail.
    EXPECT_FALSE(r->ReadFile(x, ~0ull, buf, &n));
    n = 4;
    EXPECT_FALSE(r->ReadFile(12345, 0, buf, &n));
    // Names are matched by exact case; an unknown name and a null one give the same all-ones id.
    EXPECT_EQ(q->GetFileID("X.TXT"), 0xFFFFFFFFu);
    EXPECT_EQ(q->GetFileID(nullptr), 0xFFFFFFFFu);
    mgr->Uninit();
    ReleaseDataMgr(&mgr);
    EXPECT_EQ(mgr, nullptr);
}

TEST_F(SdkTest, BadConfigurationBlocksAreRefused) {
    vantu::IDataMgr* mgr = CreateDataMgr();
    std::vector<std::vector<unsigned char>> blocks = {
        {},
        {1, 0, 0, 0},
        {9, 0, 0, 0, '{', '}', 0},    // length beyond the block
        {3, 0, 0, 0, '{', '}', 'x'},  // no terminator
        block("not json"),
        block(R"({"plix":{"filelist":[]}})"),  // nothing to mount
    };
    // One manager takes the blocks in turn, so a refused Init must not make a later bad block
    // pass.
    for (auto& b : blocks) EXPECT_FALSE(mgr->Init(b.data(), (unsigned)b.size()));
    ReleaseDataMgr(&mgr);
}

namespace {
// Writes the callbacks it logs as words with a trailing space, progress as done/total although the
// total arrives first. The manager gets this object by raw address, so it must outlive any
// callback still to be delivered.
struct Cb : vantu::IVersionMgrCallback {
    bool OnGetNewVersionInfo(_tagVersionInfo i) override {
        log += i.hasNewVersion ? "info(new) " : "info ";
        return true;
    }
    void OnProgress(VersionStage, unsigned long long t, unsigned long long d) override {
        log += "progress(" + std::to_string(d) + "/" + std::to_string(t) + ") ";
    }
    void OnError(VersionStage, unsigned code) override { log += "error(" + std::to_string(code) + ") "; }
    void OnSuccess() override { log += "success "; }
    bool OnNoticeInstallApk(unsigned char*) override { return true; }
    void SaveConfig(vantu::_tagVersionMgrConfig*) override {}
    bool OnActionMsgArrive(const char* m) override {
        log += std::string("msg(") + m + ") ";
        return true;
    }
    std::string log;
};
// Lays out the callback's address in 8 bytes, the config length in 4, then the config without a
// terminator, unlike the data manager's block. "{}" makes 14 bytes.
std::vector<unsigned char> versionBlock(void* cb, const std::string& cfg) {
    std::vector<unsigned char> b(12 + cfg.size());
    uint64_t p = (uint64_t)(uintptr_t)cb;
    std::memcpy(b.data(), &p, 8);
    uint32_t n = (uint32_t)cfg.size();
    std::memcpy(b.data() + 8, &n, 4);
    std::memcpy(b.data() + 12, cfg.data(), cfg.size());
    return b;
}
}  // namespace

TEST_F(SdkTest, TheVersionServiceFollowsItsScript) {
    vantu::VersionScript s;
    s.newVersion = true;
    vantu::VersionStep p, e;
    p.kind = vantu::VersionStep::Progress;
    p.total = 10;
    p.done = 5;
    e.kind = vantu::VersionStep::Error;
    e.code = 3;
    vantu::VersionStep after;  // never reached
    s.steps = {p, e, after};
    vantu::SetVersionScript(s);
    Cb cb;
    vantu::IVersionMgr* v = CreateVersionMgr();
    auto b = versionBlock(&cb, "{}");
    ASSERT_TRUE(v->Init(b.data(), (unsigned)b.size()));
    EXPECT_EQ(vantu::LastVersionConfig(), "{}");
    EXPECT_FALSE(v->Poll());  // nothing started
    ASSERT_TRUE(v->CheckVersionUpdate());
    EXPECT_TRUE(v->Poll());
    EXPECT_TRUE(v->Poll());  // waits for the caller
    // Until this answer the service stays on the new-version report: Poll returns true but gets no
    // further. Afterwards the loop runs the progress and error steps, and the error ends it before
    // the third step.
    v->SetNextAction(true);
    while (v->Poll()) {
    }
    EXPECT_EQ(cb.log, "info(new) progress(5/10) error(3) ");
    ReleaseVersionMgr(&v);
}

TEST_F(SdkTest, ReleasingTheVersionManagerDropsItsQueuedCallbacks) {
    // With manual update on, a callback waits in the nubin queue until Nubin_UpdateUIThread is
    // called, which is why one is pending after the Poll and the log is still empty.
    Nubin_EnableManualUpdate(true);
    Cb cb;
    vantu::IVersionMgr* v = CreateVersionMgr();
    auto b = versionBlock(&cb, "{}");
    ASSERT_TRUE(v->Init(b.data(), (unsigned)b.size()));
    v->CheckVersionUpdate();
    v->Poll();
    EXPECT_EQ(nubin::Pending(), 1);
    EXPECT_EQ(cb.log, "");
    // Releasing must empty the queue, since a callback delivered later could reach an object that
    // is gone. The update call then finds nothing to run.
    ReleaseVersionMgr(&v);
    EXPECT_EQ(nubin::Pending(), 0);
    EXPECT_EQ(Nubin_UpdateUIThread(), 0);
    EXPECT_EQ(cb.log, "");
    // An empty config leaves just the 12 bytes of address and length, and Init refuses that.
    auto tooShort = versionBlock(&cb, "");
    v = CreateVersionMgr();
    EXPECT_FALSE(v->Init(tooShort.data(), (unsigned)tooShort.size()));
    ReleaseVersionMgr(&v);
}

// A download from an update folder takes only plain names of a sound list: a name with a folder
// part or a climb, a repeated name or an entry without its members is refused before anything is
// written, in the save folder or beside it.
TEST_F(SdkTest, TheDownloadRefusesAListWithNamesOutsideTheSaveFolder) {
    const std::string archive = archiveBytes({{"a.txt", "new"}});
    std::filesystem::create_directories(dir / "offer/plix");
    write("offer/plix/x.plix", archive);
    // The url is relative to the update folder, while filename is the name the archive gets in the
    // save folder.
    const std::string item = R"({"url":"plix/x.plix","filename":"x.plix","filesize":)" +
                             std::to_string(archive.size()) + "}";
    struct Case {
        std::string list;
        const char* log;
    };
    const std::string fine = "info(new) progress(0/" + std::to_string(archive.size()) + ") progress(" +
                             std::to_string(archive.size()) + "/" + std::to_string(archive.size()) + ") success ";
    for (const Case& c : {
             // The refused cases are, in order, a climb, a folder part, a leading dot, a missing
             // size, the same item twice and an empty list. Each is refused after the new version
             // has been reported, so the log starts with info.
             Case{R"({"filelist":[{"url":"u","filename":"../x.plix","filesize":1}]})", "info(new) error(102) "},
             Case{R"({"filelist":[{"url":"u","filename":"save/x.plix","filesize":1}]})", "info(new) error(102) "},
             Case{R"({"filelist":[{"url":"u","filename":".x","filesize":1}]})", "info(new) error(102) "},
             Case{R"({"filelist":[{"url":"u","filename":"x.plix"}]})", "info(new) error(102) "},
             Case{R"({"filelist":[)" + item + "," + item + "]}", "info(new) error(102) "},
             Case{R"({"filelist":[]})", "info(new) error(102) "},
             Case{R"({"filelist":[)" + item + "]}", fine.c_str()},
         }) {
        SCOPED_TRACE(c.list);
        // The save folder starts empty for each case, so the listing below shows what this case
        // alone wrote.
        std::filesystem::remove_all(dir / "offer/save");
        std::filesystem::create_directories(dir / "offer/save");
        write("offer/plix/firstfilelist.json", c.list);
        vantu::VersionScript s;
        s.newVersion = true;
        s.updateFolder = (dir / "offer").string();
        vantu::SetVersionScript(s);
        Cb cb;
        vantu::IVersionMgr* v = CreateVersionMgr();
        auto b = versionBlock(&cb, R"({"basic_update":{"m_plix_save_path":")" + (dir / "offer/save").string() + "\"}}");
        ASSERT_TRUE(v->Init(b.data(), (unsigned)b.size()));
        ASSERT_TRUE(v->CheckVersionUpdate());
        // The answer is given before the first Poll, so the loop runs to the end without stopping
        // at the new-version report.
        v->SetNextAction(true);
        while (v->Poll()) {
        }
        EXPECT_EQ(cb.log, c.log);
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(dir / "offer/save"))
            written.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(written.begin(), written.end());
        // This compares addresses, not text: the one good case holds the pointer of the string
        // built above, and the refused ones point to literals.
        if (c.log == fine.c_str())
            EXPECT_EQ(written, (std::vector<std::string>{"newfilelist.json", "oldfilelist.json", "x.plix"}));
        else EXPECT_TRUE(written.empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "x.plix"));
        ReleaseVersionMgr(&v);
    }
}
