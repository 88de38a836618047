#pragma once
// The engine's message box. Nothing is shown: every box is recorded (the tests read the record)
// and handed to a handler (the host prints it into its trace). The game goes on at once.
// Main thread only, as the engine's UI is.
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct MessageBoxRecord {
    std::string title;
    std::string message;
};

void MessageBox(const char* message, const char* title);
const std::vector<MessageBoxRecord>& messageBoxes();
void clearMessageBoxes();
// Called for every box after it is recorded; empty: none. Returns the previous handler.
std::function<void(const MessageBoxRecord&)> setMessageBoxHandler(std::function<void(const MessageBoxRecord&)> h);

}  // namespace engine
