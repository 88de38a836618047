#pragma once
// The video captions: "game_field/config/videoCaption.slk", columns "video" (the video's name,
// as its file is named without folder and extension), "start" and "end" (times as
// UtilStr::str_to_t reads them: "[[h:]m:]s[.ff]", ff in sixtieths; a plain number is seconds) and
// "lang_idx" (the word id of the caption's text in the language table).
//
// A row without a video name, with a negative word id, or whose end is not after its start is
// dropped (with a log line); the others are kept by video, sorted by start.
//
// One instance, made by the boot task (the constructor loads the table) and deleted by it.
// Main thread only.
#include <map>
#include <string>
#include <vector>

#include "Common/TSingleton.h"

class VideoCaptionConfig : public TSingleton<VideoCaptionConfig> {
public:
    static constexpr const char* kPath = "game_field/config/videoCaption.slk";

    struct Caption {
        float start = 0.f;
        float end = 0.f;
        int langIdx = -1;
    };

    VideoCaptionConfig();
    explicit VideoCaptionConfig(const char* path);
    ~VideoCaptionConfig();

    // Replaces the table; false when the file cannot be read (no captions then).
    bool load(const char* path);
    // The captions of a video, sorted by start; null when it has none.
    const std::vector<Caption>* findCaptions(const std::string& video) const;
    // The caption shown at the time (start <= t < end; the latest start wins), or null.
    const Caption* findCaptionAt(const std::string& video, float seconds) const;
    size_t videoCount() const { return _captions.size(); }
    // The caption name of a video file: the last path part without its extension.
    static std::string videoNameOfPath(const std::string& path);

private:
    std::map<std::string, std::vector<Caption>> _captions;
};
