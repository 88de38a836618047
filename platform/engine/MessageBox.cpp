/*
 * Keeps each message box in one list and then passes it to the current handler, if there is one.
 */
#include "engine/MessageBox.h"

namespace engine {
namespace {
std::vector<MessageBoxRecord>& records() {
    static std::vector<MessageBoxRecord> r;
    return r;
}
std::function<void(const MessageBoxRecord&)>& handler() {
    static std::function<void(const MessageBoxRecord&)> h;
    return h;
}
}  // namespace

void MessageBox(const char* message, const char* title) {
    MessageBoxRecord rec{title ? title : "", message ? message : ""};
    records().push_back(rec);
    // The handler gets the local copy, which stays valid even if it clears the records or opens
    // another box.
    if (handler()) handler()(rec);
}

const std::vector<MessageBoxRecord>& messageBoxes() { return records(); }
void clearMessageBoxes() { records().clear(); }

std::function<void(const MessageBoxRecord&)> setMessageBoxHandler(std::function<void(const MessageBoxRecord&)> h) {
    auto old = std::move(handler());
    handler() = std::move(h);
    return old;
}

}  // namespace engine
