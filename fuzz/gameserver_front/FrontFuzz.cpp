// What the game server reads from outside its core: the state file and its journal, and a
// connection's byte stream as the TCP front cuts it. A text that reads as a state writes back to
// one that reads the same; the stream fed whole and in pieces of every size gives the same answers
// byte for byte; nothing is read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/gameserver/core/TcpFront.h"

namespace {

struct Tape : gameserver::Connection {
    std::string bytes;
    bool closed = false;
    void Answer(int32_t code) override { bytes += "A" + std::to_string(code); }
    void Send(const void* data, size_t size) override {
        bytes += "F" + std::to_string(size) + ":";
        bytes.append(static_cast<const char*>(data), size);
    }
    void SendRaw(const void* data, size_t size) override {
        bytes += "R";
        bytes.append(static_cast<const char*>(data), size);
    }
    void Close(int) override { closed = true; }
};

// The stream through a fresh server in pieces of the given size (0: whole); what it answered.
std::string Feed(const uint8_t* data, size_t size, size_t piece) {
    gameserver::GameServer server{gameserver::Config{}};
    Tape tape;
    gameserver::StreamFeed feed(server, 1, tape, [&] { return tape.closed; });
    for (size_t at = 0; at < size;) {
        const size_t n = piece == 0 ? size : std::min(piece, size - at);
        const bool ok = feed.Take(data + at, n);
        at += n;
        if (feed.HelloSeen() && ok) server.Poll(1, tape);
        tape.bytes += ok ? "|" : "|broken";
        if (!ok) break;
    }
    // The marks between pieces differ by piece size; what the server sent must not.
    std::string sent;
    for (size_t i = 0; i < tape.bytes.size(); ++i)
        if (tape.bytes[i] != '|') sent += tape.bytes[i];
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    gameserver::ServerState state;
    std::string error;
    if (state.FromJson(text, &error)) {
        gameserver::ServerState again;
        if (!again.FromJson(state.ToJson(), &error) || again.ToJson() != state.ToJson()) std::abort();
    }
    gameserver::ServerState journal;
    journal.journalId = "F";  // the journal of a file named so
    if (journal.ApplyJournal(text, &error)) {
        gameserver::ServerState again;
        if (!again.FromJson(journal.ToJson(), &error)) std::abort();
    }
    const std::string whole = Feed(data, size, 0);
    const size_t largest = std::min<size_t>(size, 64);
    for (size_t piece = 1; piece <= largest; ++piece)
        if (Feed(data, size, piece) != whole) std::abort();
    return 0;
}
