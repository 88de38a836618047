#pragma once
// What the screens and the stage model ask of the root service task, found by its name
// "LowLevelTask" in the task manager (the start-up's boot task implements it).
//
// Main thread only.
#include <cstdint>

class BootTask {
public:
    virtual ~BootTask() = default;

    // The boot's second stage, once the title is up.
    virtual void DelayInit() = 0;
    virtual void MandatoryClean(bool unused = false) = 0;
    // Requests the video of a request bit (3 to 7; below 1 requests nothing; any other number is
    // refused) and starts the copy job when it is idle, unless noStart is set.
    virtual void CombineVideos(bool noStart, int16_t bitNumber) = 0;
    // No requested video is still being made ready.
    virtual bool IsVideoReady() const = 0;
};
