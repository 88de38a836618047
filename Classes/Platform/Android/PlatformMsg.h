#pragma once
// Numbered platform messages: the game hands the Java side a number and a text and gets a text
// back. No message ids are defined yet.
#include <string>

class PlatformMsgBase {
public:
    virtual ~PlatformMsgBase() = default;
    // The base answers with an empty text.
    virtual std::string sendPlatformMsg(int msgId, const std::string& data) { return {}; }

    // A new PlatformMsgAndroid.
    static PlatformMsgBase* CreateInstance();
    static void DeleteInstance(PlatformMsgBase* instance);
};

class PlatformMsgAndroid : public PlatformMsgBase {
public:
    // Logs the id and the length of the text (never the text) and asks the Java side.
    std::string sendPlatformMsg(int msgId, const std::string& data) override;
};
