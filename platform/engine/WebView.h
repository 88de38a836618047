#pragma once
// The web view stand-in. No page is fetched: the view records every address it is asked to load
// and replays scripted page events, one per update while it is visible, in the order they were
// queued. With no script queued, a load finishes on the next update (when finishLoadsByDefault is
// on, as it is by default).
//
// A scripted event: the page finished loading, failed, or called the game through the
// JavaScript interface scheme (setJavascriptInterfaceScheme; the payload is the address the page
// asked for, "scheme://..."). Cookies are a plain table the test fills.
//
// Main thread only.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

struct WebViewScriptEvent {
    enum class Kind { FINISHED, FAILED, JS_CALLBACK };
    Kind kind = Kind::FINISHED;
    std::string text;  // the address for FINISHED/FAILED (empty: the loaded one), the call for JS
};

class WebView : public Node {
public:
    using ccWebViewCallback = std::function<void(WebView* sender, const std::string& url)>;
    using ccWebViewShouldStart = std::function<bool(WebView* sender, const std::string& url)>;

    static WebView* create();
    bool init() override;
    void onEnter() override;

    void loadURL(const std::string& url);
    void reload();
    void stopLoading() { _loading = false; }
    const std::string& getUrl() const { return _url; }
    bool isLoading() const { return _loading; }
    void evaluateJS(const std::string& js) { _scripts.push_back(js); }
    void setScalesPageToFit(bool on) { _scalesToFit = on; }
    void setBackgroundTransparent() { _transparent = true; }
    bool isBackgroundTransparent() const { return _transparent; }
    void setJavascriptInterfaceScheme(const std::string& scheme) { _scheme = scheme; }

    void setOnShouldStartLoading(const ccWebViewShouldStart& f) { _onShouldStart = f; }
    void setOnDidFinishLoading(const ccWebViewCallback& f) { _onFinished = f; }
    void setOnDidFailLoading(const ccWebViewCallback& f) { _onFailed = f; }
    void setOnJSCallback(const ccWebViewCallback& f) { _onJs = f; }

    std::string getCookie(const std::string& name) const;

    // Delivers the next scripted event (or the default finish) while visible.
    void update(float dt) override;

    // ---- the stand-in's own controls ----
    static std::deque<WebViewScriptEvent>& script();
    static std::map<std::string, std::string>& cookies();
    static bool finishLoadsByDefault;
    static void resetStandIn();
    // Every address loaded, in order.
    const std::vector<std::string>& loadedUrls() const { return _loaded; }
    const std::vector<std::string>& evaluatedScripts() const { return _scripts; }

protected:
    WebView() = default;

    std::string _url;
    std::string _scheme;
    bool _loading = false;
    bool _scalesToFit = false;
    bool _transparent = false;
    std::vector<std::string> _loaded;
    std::vector<std::string> _scripts;
    ccWebViewShouldStart _onShouldStart;
    ccWebViewCallback _onFinished;
    ccWebViewCallback _onFailed;
    ccWebViewCallback _onJs;
};

}  // namespace engine
