/*
 * Loads the caption table into one list per video and answers which caption is due at a given
 * time. Rows are checked while reading and the lists sorted afterwards; the lookups rely on that
 * order. The results are pointers into the table, so they hold only until the next load() or the
 * end of the instance.
 */
#include "UI/VideoCaptionConfig.h"

#include <algorithm>

#include "Common/NewFileReadSLK.h"
#include "Common/UtilStr.h"
#include "engine/Log.h"

VideoCaptionConfig::VideoCaptionConfig() : VideoCaptionConfig(kPath) {}

VideoCaptionConfig::VideoCaptionConfig(const char* path) {
    // The newest instance takes over as the singleton, even when its load fails.
    m_sSingleton = this;
    load(path);
}

VideoCaptionConfig::~VideoCaptionConfig() {
    // A later instance may have taken the place; then it must stay.
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

namespace {
float readTime(NewFileReadSLK& slk, const char* column) {
    std::string text = slk.GetString(column);
    // A cell that gives no text is read as a number instead.
    if (text.empty()) return slk.GetFloat(column);
    return UtilStr::str_to_t(text);
}
}  // namespace

bool VideoCaptionConfig::load(const char* path) {
    // Cleared before the file is opened, so a failed load leaves no old captions behind.
    _captions.clear();
    NewFileReadSLK slk;
    if (!path || !slk.LoadFromFile(path)) {
        engine::log("video captions: cannot read %s", path ? path : "(none)");
        return false;
    }
    for (int row = slk.GetSecondRow(); row != -1; row = slk.GetNextRow()) {
        std::string video = slk.GetString("video");
        Caption c;
        c.start = readTime(slk, "start");
        c.end = readTime(slk, "end");
        c.langIdx = slk.GetInt("lang_idx");
        // Written as a negation so that a time that is not a number is dropped too.
        if (video.empty() || c.langIdx < 0 || !(c.end > c.start)) {
            engine::log("video captions: row %d dropped", row);
            continue;
        }
        _captions[video].push_back(c);
    }
    // The sort is stable: rows with equal starts keep their file order, and findCaptionAt() then
    // picks the later one.
    for (auto& [name, list] : _captions)
        std::stable_sort(list.begin(), list.end(),
                         [](const Caption& a, const Caption& b) { return a.start < b.start; });
    return true;
}

const std::vector<VideoCaptionConfig::Caption>* VideoCaptionConfig::findCaptions(const std::string& video) const {
    auto it = _captions.find(video);
    return it == _captions.end() ? nullptr : &it->second;
}

const VideoCaptionConfig::Caption* VideoCaptionConfig::findCaptionAt(const std::string& video, float seconds) const {
    const std::vector<Caption>* list = findCaptions(video);
    if (!list) return nullptr;
    const Caption* found = nullptr;
    // With captions at 0-10 and 4-6, time 5 gives the second and time 7 the first again. The early
    // break needs the list sorted by start.
    for (const Caption& c : *list) {
        if (c.start > seconds) break;
        if (seconds < c.end) found = &c;
    }
    return found;
}

std::string VideoCaptionConfig::videoNameOfPath(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts at the first dot: "intro.en.mp4" gives "intro".
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
