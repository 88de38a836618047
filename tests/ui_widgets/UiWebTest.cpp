/*
 * Checks how the page address is built and encrypted, and how the web view opens it and reports
 * events. buildPageUrl picks a base address, encrypts a short record with XXTea and appends it as
 * the data parameter; QueryOf undoes this in reverse so that a test can compare plain text. The
 * view tests queue page events in a static script, open the view and run frames, then compare the
 * codes its callback collected.
 */
#include <string>
#include <vector>

#include "Common/GlobalInitConfig.h"
#include "UI/UiCrossWebview.h"
#include "UI/XXTea.h"
#include "UiFixture.h"
#include "engine/WebView.h"

namespace {

using ui_test::UiTest;

// Turns "%2B" into "+". A percent sign with fewer than two characters behind it is copied as it
// is; two that are not hex digits make stoi throw, which fails the test.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Collects six bits per character and gives out a byte once eight are there. "TWE=" brings 18
// bits: two bytes, "Ma", and two left-over bits that are dropped.
std::vector<uint8_t> Unbase64(const std::string& s) {
    static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        size_t v = abc.find(c);
        // Skips what is not in the alphabet, such as the "=" padding.
        if (v == std::string::npos) continue;
        // Old bits run off the top of the unsigned value, and the cast below keeps the low eight
        // that are wanted.
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return out;
}

// The query the address carries, decrypted again.
std::string QueryOf(const std::string& url, const std::string& keyHex) {
    size_t at = url.find("data=");
    // The failure texts in angle brackets cannot equal a real record, so a failed comparison names
    // the step that broke.
    if (at == std::string::npos) return "<no data>";
    // Takes everything up to the end of the address, so data has to be the last parameter; 5 is
    // the length of "data=".
    std::vector<uint8_t> sealed = Unbase64(Unescape(url.substr(at + 5)));
    uint8_t key[16];
    if (!XXTea::keyFromHex(keyHex, key)) return "<bad key>";
    std::vector<uint8_t> plain;
    if (!XXTea::decrypt(sealed.data(), sealed.size(), key, plain)) return "<undecryptable>";
    return std::string(plain.begin(), plain.end());
}

// 32 hex digits make the 16 bytes of a key.
const char* const kKey = "000102030405060708090a0b0c0d0e0f";
const char* const kConfigured = "https://comments.example.com/feedback";

TEST(XXTeaTest, RoundTripsEveryLengthAndRefusesBrokenInput) {
    uint8_t key[16];
    ASSERT_TRUE(XXTea::keyFromHex(kKey, key));
    // Covers the empty input and, many times over, each remainder of a division by four, where
    // padding is needed.
    for (size_t n = 0; n < 40; ++n) {
        std::vector<uint8_t> data(n);
        // The cast wraps at 256: i = 7 gives 264, stored as 8.
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 37 + 5);
        std::vector<uint8_t> sealed = XXTea::encrypt(data.data(), n, key);
        // The cipher works on 32-bit words, so the output is a whole number of them.
        EXPECT_EQ(sealed.size() % 4, 0u);
        if (n >= 4) {
            EXPECT_NE(std::vector<uint8_t>(sealed.begin(), sealed.begin() + 4),
                      std::vector<uint8_t>(data.begin(), data.begin() + 4));
        }
        std::vector<uint8_t> back;
        ASSERT_TRUE(XXTea::decrypt(sealed.data(), sealed.size(), key, back)) << n;
        // The exact length has to come back as well, without the padding that filled the last
        // word.
        EXPECT_EQ(back, data);
    }
    std::vector<uint8_t> back;
    const uint8_t shortData[6] = {1, 2, 3, 4, 5, 6};
    // Six bytes are not whole words. Four are, but a single word is too little for this cipher,
    // which needs at least two.
    EXPECT_FALSE(XXTea::decrypt(shortData, 6, key, back));
    EXPECT_FALSE(XXTea::decrypt(shortData, 4, key, back));
    // A wrong key gives a length word that does not fit.
    std::vector<uint8_t> sealed = XXTea::encrypt(shortData, 6, key);
    uint8_t other[16] = {9};
    EXPECT_FALSE(XXTea::decrypt(sealed.data(), sealed.size(), other, back));

    // Eight digits are too few, and the right number is no help when two of them are not hex.
    EXPECT_FALSE(XXTea::keyFromHex("00010203", key));
    EXPECT_FALSE(XXTea::keyFromHex("zz0102030405060708090a0b0c0d0e0f", key));
}

TEST(PageUrlTest, FixedRecordLanguageAndKey) {
    UiCrossWebview::PageUrlInput in;
    in.openId = "00112233445566778899AABBCCDDEEFF";
    in.language = 2;  // English
    in.finalChoice = 1;
    std::string url = UiCrossWebview::buildPageUrl(in, kConfigured, kKey);
    // rfind with position 0 looks only at the start, so a result of 0 means that the address
    // begins with this text.
    ASSERT_EQ(url.rfind(std::string(kConfigured) + "?data=", 0), 0u) << url;
    EXPECT_EQ(QueryOf(url, kKey), "openid=00112233445566778899AABBCCDDEEFF&lang=EN&choice=1");
    // The same inputs give the same address; the address is plain URL text.
    EXPECT_EQ(url, UiCrossWebview::buildPageUrl(in, kConfigured, kKey));
    // The search starts behind "?data=", six characters, because the base address has slashes of
    // its own. The base64 signs "+", "/" and "=" must be percent-escaped in the value.
    EXPECT_EQ(url.find_first_of("+/= ", std::string(kConfigured).size() + 6), std::string::npos) << url;

    // An address with a query of its own gets '&'.
    std::string withQuery = UiCrossWebview::buildPageUrl(in, "https://a.example/p?x=1", kKey);
    EXPECT_EQ(withQuery.rfind("https://a.example/p?x=1&data=", 0), 0u) << withQuery;
}

TEST(PageUrlTest, ServerPageIsUsedOnlyWhenItIsHttpOrHttps) {
    UiCrossWebview::PageUrlInput in;
    in.openId = "AB";
    in.serverPage = "http://bbs.example.org/board";
    EXPECT_EQ(UiCrossWebview::buildPageUrl(in, kConfigured, kKey).rfind("http://bbs.example.org/board?data=", 0), 0u);

    // The first four have another scheme. The last four begin like http but have no host, an empty
    // host before a path, a space, or a longer scheme name. Each falls back to the configured
    // address without an error.
    for (const char* bad : {"javascript:alert(1)", "file:///data/data/app/secret", "intent://x", "ftp://h/x",
                            "https://", "http:///path", "https://host/a b", "HTTPX://host"}) {
        in.serverPage = bad;
        std::string url = UiCrossWebview::buildPageUrl(in, kConfigured, kKey);
        EXPECT_EQ(url.rfind(std::string(kConfigured) + "?data=", 0), 0u) << bad << " -> " << url;
    }
    // The scheme is compared without regard to case, and the address goes out as it was written.
    in.serverPage = "HTTPS://Bbs.Example.org/";
    EXPECT_EQ(UiCrossWebview::buildPageUrl(in, kConfigured, kKey).rfind("HTTPS://Bbs.Example.org/?data=", 0), 0u);

    // No usable address or no valid key: no address at all.
    in.serverPage = "javascript:x";
    // With the server page unusable, all depends on the configured address, which has to pass the
    // same check.
    EXPECT_EQ(UiCrossWebview::buildPageUrl(in, "", kKey), "");
    EXPECT_EQ(UiCrossWebview::buildPageUrl(in, "file:///etc/passwd", kKey), "");
    // From here the configured address is good, so only the key can be the reason for the empty
    // result.
    in.serverPage.clear();
    EXPECT_EQ(UiCrossWebview::buildPageUrl(in, kConfigured, ""), "");
    EXPECT_EQ(UiCrossWebview::buildPageUrl(in, kConfigured, "not-a-key"), "");
}

class WebviewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Script and cookies are reached through static calls, so what one test leaves there could
        // otherwise turn up in the next.
        engine::WebView::resetStandIn();
        view = UiCrossWebview::create();
        scene->addChild(view);
        view->setUiCrossWebviewCallback([this](UiCrossWebview*, int e) { events.push_back(e); });
    }
    void TearDown() override {
        engine::WebView::resetStandIn();
        UiTest::TearDown();
    }
    UiCrossWebview* view = nullptr;
    std::vector<int> events;
};

TEST_F(WebviewTest, OpensLoadsAndReportsThePageEvents) {
    UiCrossWebview::Param* p = view->getParam();
    p->fullScreen = true;
    p->url = "https://comments.example.com/feedback?data=abc";
    // Queued before open(), which starts the load; the entries are then played while frames run.
    engine::WebView::script().push_back({engine::WebViewScriptEvent::Kind::FAILED, ""});
    engine::WebView::script().push_back({engine::WebViewScriptEvent::Kind::FINISHED, ""});
    engine::WebView::script().push_back({engine::WebViewScriptEvent::Kind::JS_CALLBACK, "gamecmd://other"});
    engine::WebView::script().push_back({engine::WebViewScriptEvent::Kind::JS_CALLBACK, "gamecmd://close"});
    ASSERT_TRUE(view->open(p));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->getPageUrlCurrent(), p->url);
    Frames(5);
    // The start gives 1, the failure 3 and the finish 2; the two script callbacks together give a
    // single 4.
    EXPECT_EQ(events, (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(view->getWebView()->loadedUrls(), std::vector<std::string>{p->url});

    engine::WebView::cookies()["sid"] = "42";
    EXPECT_EQ(view->getCookie("sid"), "42");
    EXPECT_EQ(view->getCookie("none"), "");
    EXPECT_EQ(UiCrossWebview::BACKGROUND_COLOR.a, 0);
}

TEST_F(WebviewTest, AnAddressThatIsNotHttpIsNotLoaded) {
    // The view's own parameters are reused, and each round changes only the address.
    UiCrossWebview::Param* p = view->getParam();
    for (const char* bad : {"", "javascript:alert(1)", "file:///sdcard/x.html"}) {
        events.clear();
        p->url = bad;
        EXPECT_FALSE(view->open(p)) << bad;
        // The refusal is reported by the callback as well as by the result, without a start event
        // and before any frame.
        EXPECT_EQ(events, std::vector<int>{3}) << bad;
    }
    EXPECT_TRUE(view->getWebView()->loadedUrls().empty());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(WebviewTest, TheAddressComesFromTheSettingsTable) {
    EXPECT_EQ(UiCrossWebview::getPageUrl(), "");  // no settings: no address
    // getPageUrl() is not handed this object: constructing it is enough to make the settings
    // available.
    GlobalInitConfig cfg;
    std::string url = UiCrossWebview::getPageUrl();
    // The expected values are read from the same table, so the test holds when they change, as
    // long as the address has no query of its own.
    EXPECT_EQ(url.rfind(cfg.getStr("userCommentUrl", "") + "?data=", 0), 0u) << url;
    // Nothing has been set for the player, so the record carries the defaults: an empty id, CHS
    // and choice 0.
    EXPECT_EQ(QueryOf(url, cfg.getStr("userCommentKey", "")), "openid=&lang=CHS&choice=0");
}

TEST_F(WebviewTest, ALoadFinishesByItselfWithoutAScript) {
    view->getParam()->url = "http://h.example/";
    // With an empty script the load reports its start and then a finish, within the three frames.
    view->open(view->getParam());
    Frames(3);
    EXPECT_EQ(events, (std::vector<int>{1, 2}));
}

}  // namespace
