#pragma once
// The far end of the connector's in-memory transport as a test scripts it: it answers each hello
// with the next queued answer (accept when none is queued; kSilent leaves it unanswered), records
// the hellos and the frames it receives, and lets the test act on the open connection.
#include <climits>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sdk/VesperMemory.h"

class ScriptPeer : public NVesper::MemoryPeer {
public:
    static constexpr int kSilent = INT_MIN;

    std::deque<int> answers;
    std::vector<NVesper::wire::Hello> hellos;
    std::vector<std::string> frames;
    int closedByClient = 0;
    // Run on the next poll of an open connection, then cleared.
    std::function<void(NVesper::MemoryLink&)> next;

    void OnHello(NVesper::MemoryLink& link, const NVesper::wire::Hello& hello) override {
        hellos.push_back(hello);
        int answer = 0;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer != kSilent) link.Answer(answer);
    }
    void OnFrame(NVesper::MemoryLink&, const unsigned char* data, size_t size) override {
        frames.emplace_back(reinterpret_cast<const char*>(data), size);
    }
    void OnPoll(NVesper::MemoryLink& link) override {
        if (!next) return;
        auto run = std::move(next);
        next = nullptr;
        run(link);
    }
    void OnClosed(NVesper::MemoryLink&) override { ++closedByClient; }
};
