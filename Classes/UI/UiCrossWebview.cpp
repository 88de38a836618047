/*
 * Shows a web page above a layer that blocks touches, and reports what happens to it through one
 * callback. getPageUrl gathers the settings and the player's record, and buildPageUrl turns them
 * into an address with an encrypted query. open checks the address it is given, shows the node and
 * starts the load; events from the web view and from open all pass through raise.
 */
#include "UI/UiCrossWebview.h"

#include <cctype>
#include <cstdio>

#include "Common/Base64.h"
#include "Common/GlobalInitConfig.h"
#include "Record/GameRecord.h"
#include "Stream/LanguageWord.h"
#include "UI/XXTea.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/WebView.h"

const engine::Color4B UiCrossWebview::BACKGROUND_COLOR(0, 0, 0, 0);

UiCrossWebview* UiCrossWebview::create() {
    auto* v = new UiCrossWebview();
    if (v->init()) {
        v->autorelease();
        return v;
    }
    delete v;
    return nullptr;
}

UiCrossWebview::UiCrossWebview() = default;
UiCrossWebview::~UiCrossWebview() = default;

bool UiCrossWebview::init() {
    if (!Node::init()) return false;
    engine::Director* d = engine::Director::getInstance();
    engine::Size vs = d->getVisibleSize();
    setContentSize(vs);
    setPosition(d->getVisibleOrigin());

    // The guard under the page swallows every touch while it is shown.
    _touchLayer = engine::LayerColor::create(BACKGROUND_COLOR, vs.width, vs.height);
    addChild(_touchLayer, 0);
    auto* guard = engine::EventListenerTouchOneByOne::create();
    guard->setSwallowTouches(true);
    // The listener stays registered while the node is hidden, so both flags are tested on each
    // touch. Returning false lets the touch go on to what lies below.
    guard->onTouchBegan = [this](engine::Touch*, engine::Event*) { return isVisible() && _touchLayer->isVisible(); };
    if (getEventDispatcher()) getEventDispatcher()->addEventListenerWithSceneGraphPriority(guard, _touchLayer);

    _web = engine::WebView::create();
    _web->setContentSize(vs);
    _web->setBackgroundTransparent();
    _web->setScalesPageToFit(true);
    _web->setJavascriptInterfaceScheme(kScriptScheme);
    _web->setOnDidFinishLoading([this](engine::WebView*, const std::string&) { raise(EVENT_FINISHED); });
    _web->setOnDidFailLoading([this](engine::WebView*, const std::string&) { raise(EVENT_FAILED); });
    _web->setOnJSCallback([this](engine::WebView*, const std::string& call) {
        const std::string closeCall = std::string(kScriptScheme) + "://close";
        // Only the start of the call is compared, so "://close?x=1" after the scheme counts as
        // well. The event is merely reported; hiding the page is left to the callback.
        if (call.compare(0, closeCall.size(), closeCall) == 0) raise(EVENT_CLOSE);
    });
    addChild(_web, 1);
    setVisible(false);
    return true;
}

void UiCrossWebview::raise(int event) {
    if (!_callback) return;
    // The callback may drop the last reference to this node or set another callback. The extra
    // reference and the local copy keep both alive until the call returns.
    retain();
    Callback cb = _callback;
    cb(this, event);
    release();
}

bool UiCrossWebview::open(const Param* param) {
    // A null param opens the stored one again, and the stored one may itself be passed in.
    if (param && param != &_param) _param = *param;
    if (!isWebAddress(_param.url)) {
        engine::log("web page: refused address \"%s\"", _param.url.c_str());
        // A refused address leaves the visibility and any page already loaded as they were.
        raise(EVENT_FAILED);
        return false;
    }
    engine::Size vs = engine::Director::getInstance()->getVisibleSize();
    // A page that is not full screen takes 90 percent of each side: for 1280 x 720 that is 1152 x
    // 648, positioned at (64, 36).
    _web->setContentSize(_param.fullScreen ? vs : engine::Size(vs.width * 0.9f, vs.height * 0.9f));
    _web->setPosition(_param.fullScreen ? engine::Vec2(0, 0) : engine::Vec2(vs.width * 0.05f, vs.height * 0.05f));
    setVisible(true);
    _web->setVisible(true);
    _web->loadURL(_param.url);
    raise(EVENT_OPENED);
    return true;
}

// Hides the node and its touch guard together. raise is not called here, so a callback that closes
// the page on EVENT_CLOSE is not entered again from this method's own code.
void UiCrossWebview::close() {
    _web->stopLoading();
    setVisible(false);
}

std::string UiCrossWebview::getPageUrlCurrent() const { return _web ? _web->getUrl() : std::string(); }

void UiCrossWebview::setTouchLayerVisible(bool visible) {
    if (_touchLayer) _touchLayer->setVisible(visible);
}

std::string UiCrossWebview::getCookie(const std::string& name) const {
    return _web ? _web->getCookie(name) : std::string();
}

bool UiCrossWebview::isWebAddress(const std::string& url) {
    std::string lower;
    for (size_t i = 0; i < url.size() && i < 8; ++i) lower += char(std::tolower(static_cast<unsigned char>(url[i])));
    size_t prefix = 0;
    if (lower.compare(0, 7, "http://") == 0) prefix = 7;
    else if (lower.compare(0, 8, "https://") == 0) prefix = 8;
    else return false;
    if (url.size() <= prefix) return false;
    char host = url[prefix];
    if (host == '/' || host == '?' || host == '#') return false;
    // No control characters or spaces anywhere: the address goes to the platform as it is.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

namespace {
std::string percentEscape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            // Four bytes hold the percent sign, two hex digits and the terminator. The Base64
            // signs "+", "/" and "=" become %2B, %2F and %3D, so a query parser cannot misread
            // them.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}
}  // namespace

// Prefers the server's page and falls back to the configured one. An empty result means no usable
// address or key, and open refuses an empty address.
std::string UiCrossWebview::buildPageUrl(const PageUrlInput& in, const std::string& configuredUrl,
                                         const std::string& keyHex) {
    std::string base;
    if (!in.serverPage.empty()) {
        if (isWebAddress(in.serverPage)) base = in.serverPage;
        else engine::log("web page: the server's page address is not http or https; using the configured one");
    }
    if (base.empty()) {
        if (!isWebAddress(configuredUrl)) return std::string();
        base = configuredUrl;
    }
    uint8_t key[16];
    if (!XXTea::keyFromHex(keyHex, key)) {
        engine::log("web page: no valid \"%s\" setting", kKeySetting);
        return std::string();
    }
    std::string query = "openid=" + in.openId + "&lang=" + CLanguageWord::ConvertLangTypeToLangShortName(in.language) +
                        "&choice=" + std::to_string(in.finalChoice & 3u);
    // The encrypted bytes are binary, so they are turned into Base64 text and then escaped before
    // they go into the address.
    std::vector<uint8_t> sealed = XXTea::encrypt(reinterpret_cast<const uint8_t*>(query.data()), query.size(), key);
    std::string encoded = Base64Encode(sealed.data(), int(sealed.size()));
    base += base.find('?') == std::string::npos ? '?' : '&';
    return base + "data=" + percentEscape(encoded);
}

std::string UiCrossWebview::getPageUrl() {
    PageUrlInput in;
    std::string configured, key;
    // Either singleton may be absent; the values it would supply then keep their defaults.
    if (GlobalInitConfig* cfg = GlobalInitConfig::m_sSingleton) {
        configured = cfg->getStr(kUrlSetting, "");
        key = cfg->getStr(kKeySetting, "");
    }
    if (CGameRecord* rec = CGameRecord::m_sSingleton) {
        in.serverPage = rec->pageUrl();
        in.openId = rec->GetPlatformOpenID();
        uint64_t flags = rec->getSysSave()->sysFlags;
        // The flags word packs the language in five bits (0 to 31) and the choice in two (0 to 3),
        // each moved down by its shift before masking.
        in.language = unsigned(flags >> sys_flags::kLanguageShift) & 31u;
        in.finalChoice = unsigned(flags >> sys_flags::kChoiceShift) & 3u;
    }
    // No language chosen yet (31): the one the texts are shown in.
    if (in.language >= eLangCount && CLanguageWord::m_sSingleton)
        in.language = CLanguageWord::m_sSingleton->curLanguage;
    return buildPageUrl(in, configured, key);
}
