/*
 * Plays back page events from a static queue instead of fetching anything. loadURL records the
 * address and raises the loading flag; update then takes one event off the queue and calls the
 * matching callback. The queue, the cookie table and the default-finish flag are shared by all
 * views, so whichever view updates first gets the next event, and resetStandIn restores all three.
 */
#include "engine/WebView.h"

namespace engine {

bool WebView::finishLoadsByDefault = true;

std::deque<WebViewScriptEvent>& WebView::script() {
    static std::deque<WebViewScriptEvent> queue;
    return queue;
}

std::map<std::string, std::string>& WebView::cookies() {
    static std::map<std::string, std::string> table;
    return table;
}

void WebView::resetStandIn() {
    script().clear();
    cookies().clear();
    finishLoadsByDefault = true;
}

WebView* WebView::create() {
    auto* v = new WebView();
    if (v->init()) {
        v->autorelease();
        return v;
    }
    delete v;
    return nullptr;
}

bool WebView::init() { return Node::init(); }

void WebView::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void WebView::loadURL(const std::string& url) {
    // A refusal leaves the current address, the record and the loading flag as they were.
    if (_onShouldStart && !_onShouldStart(this, url)) return;
    _url = url;
    _loaded.push_back(url);
    _loading = true;
}

void WebView::reload() {
    // Passes through loadURL, so the should-start callback is asked again and the address is
    // recorded once more.
    if (!_url.empty()) loadURL(_url);
}

std::string WebView::getCookie(const std::string& name) const {
    auto it = cookies().find(name);
    return it == cookies().end() ? std::string() : it->second;
}

void WebView::update(float dt) {
    if (!isVisible() || _url.empty()) return;
    retain();  // a callback may drop the view
    if (!script().empty()) {
        // Copied and popped before any callback runs, so a callback may queue or clear events. The
        // loading flag also drops first, so a load started inside the callback stays marked as
        // loading.
        WebViewScriptEvent e = script().front();
        script().pop_front();
        const std::string& addr = e.text.empty() ? _url : e.text;
        switch (e.kind) {
            case WebViewScriptEvent::Kind::FINISHED:
                _loading = false;
                if (_onFinished) _onFinished(this, addr);
                break;
            case WebViewScriptEvent::Kind::FAILED:
                _loading = false;
                if (_onFailed) _onFailed(this, addr);
                break;
            case WebViewScriptEvent::Kind::JS_CALLBACK:
                if (_onJs) _onJs(this, e.text);
                break;
        }
    } else if (_loading && finishLoadsByDefault) {
        // Reached only with an empty queue: a queued JS_CALLBACK goes out first and the load
        // finishes on a later update.
        _loading = false;
        if (_onFinished) _onFinished(this, _url);
    }
    release();
}

}  // namespace engine
