#pragma once
// The user-comment web page: a web view over a touch guard, with its own event codes.
//
// Events to the callback: 1 opened, 2 the page finished loading, 3 the page failed to load (also
// when open() is handed an address that is not http or https, which is then not loaded), 4 the
// page asks to close (it calls "gamecmd://close" through the script scheme).
//
// The page address (getPageUrl): the community page address the server sent at login when it is
// set, else the configured "userCommentUrl" of "globalInitConfig.slk"; an address that is not
// http or https is refused, so a server-sent one falls back to the configured one and a bad
// configured one gives no address (""). To it goes the query "data=" + the percent-escaped
// Base64 of the XXTEA encryption (key: "userCommentKey" of the same table, 32 hexadecimal
// digits; without a valid key there is no address) of
//     "openid=<device id in hex>&lang=<language short name>&choice=<final choice 0..3>"
// (the language of the settings word; while none is chosen, the language texts are shown in)
// appended after '?' (or '&' when the address already has a query).
//
// Main thread only.
#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/Types.h"

namespace engine {
class LayerColor;
class WebView;
}  // namespace engine

class UiCrossWebview : public engine::Node {
public:
    enum eEvent { EVENT_OPENED = 1, EVENT_FINISHED = 2, EVENT_FAILED = 3, EVENT_CLOSE = 4 };
    struct Param {
        bool fullScreen = false;
        std::string url;
    };
    // What the page address is built from.
    struct PageUrlInput {
        std::string serverPage;  // the community page address the login filled (may be empty)
        std::string openId;      // hex of the device id
        unsigned language = 0;   // the settings word's bits 32 to 36
        unsigned finalChoice = 0;
    };
    using Callback = std::function<void(UiCrossWebview* view, int event)>;

    static const engine::Color4B BACKGROUND_COLOR;  // transparent: all four components 0
    static constexpr const char* kScriptScheme = "gamecmd";
    static constexpr const char* kKeySetting = "userCommentKey";
    static constexpr const char* kUrlSetting = "userCommentUrl";

    static UiCrossWebview* create();
    UiCrossWebview();
    ~UiCrossWebview() override;
    bool init() override;

    void setUiCrossWebviewCallback(const Callback& cb) { _callback = cb; }
    Param* getParam() { return &_param; }
    // Shows the view and loads the page; false (event 3) when the address is refused.
    bool open(const Param* param);
    void close();
    std::string getPageUrlCurrent() const;
    void setTouchLayerVisible(bool visible);
    std::string getCookie(const std::string& name) const;
    engine::WebView* getWebView() const { return _web; }

    // From the player record, the settings and the language table.
    static std::string getPageUrl();
    // The same from explicit values (what getPageUrl gathers).
    static std::string buildPageUrl(const PageUrlInput& in, const std::string& configuredUrl,
                                    const std::string& keyHex);
    // True for "http://" or "https://" (any letter case) followed by a host.
    static bool isWebAddress(const std::string& url);

private:
    void raise(int event);

    Param _param;
    Callback _callback;
    engine::WebView* _web = nullptr;
    engine::LayerColor* _touchLayer = nullptr;
};
