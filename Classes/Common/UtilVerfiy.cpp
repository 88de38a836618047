/*
 * Looks up an armature or a file and, only when the lookup fails, formats the caller's message
 * into the shared buffer, so a passed or disabled check leaves an earlier message standing.
 */
#include "Common/UtilVerfiy.h"

#include <cstdarg>
#include <cstdio>

#include "Common/UtilStr.h"
#include "engine/ArmatureDataManager.h"
#include "engine/FileUtils.h"

char UtilVerfiy::_buf[UtilVerfiy::kBufferSize] = {};

namespace {
void formatInto(const char* format, va_list args) {
    if (!format) return;
    // A message that is too long is cut and still returns its full length, so only a formatting
    // error, reported as a negative value, empties the buffer.
    if (std::vsnprintf(UtilVerfiy::_buf, sizeof UtilVerfiy::_buf, format, args) < 0) UtilVerfiy::_buf[0] = '\0';
}
}  // namespace

void UtilVerfiy::check_armature_file_is_exist(bool enabled, const std::string& exportPath, const char* format, ...) {
    if (!enabled) return;
    const std::string name = UtilStr::get_file_name_without_ext(exportPath);
    engine::ArmatureDataManager* cache = engine::ArmatureDataManager::getInstance();
    if (cache->getRelativeData(name) && cache->getArmatureData(name)) return;
    va_list args;
    va_start(args, format);
    formatInto(format, args);
    va_end(args);
}

void UtilVerfiy::check_resource_file_is_exist(bool enabled, const std::string& path, const char* format, ...) {
    if (!enabled || engine::FileUtils::getInstance()->isFileExist(path)) return;
    va_list args;
    va_start(args, format);
    formatInto(format, args);
    va_end(args);
}
