/*
 * Supplies the Android implementation behind the message interface: a call logs the id and text
 * length, then returns the answer of sendPlatformMsgJni, empty when the Java method is missing.
 */
#include "Platform/Android/PlatformMsg.h"

#include "Platform/Android/JniBridge.h"
#include "android/Log.h"

PlatformMsgBase* PlatformMsgBase::CreateInstance() { return new PlatformMsgAndroid; }

void PlatformMsgBase::DeleteInstance(PlatformMsgBase* instance) { delete instance; }

std::string PlatformMsgAndroid::sendPlatformMsg(int msgId, const std::string& data) {
    android::logPrint(android::LOG_DEBUG, "ravel",
                      "[PlatformMsgAndroid::sendPlatformMsg] platMsgId = %d, data length = %zu", msgId, data.size());
    return sendPlatformMsgJni(msgId, data);
}
