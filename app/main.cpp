// Headless host: plays the phone's part for the game (see Host.h).
//   game_host --package DIR [--script FILE] [--out DIR] [--pictures N] [--quiet]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Host.h"

int main(int argc, char** argv) {
    host::Options opt;
    opt.echo = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "game_host: %s needs a value\n", a.c_str());
                return false;
            }
            *out = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--package") ok = value(&opt.packageDir);
        else if (a == "--script") ok = value(&opt.scriptPath);
        else if (a == "--out") ok = value(&opt.outDir);
        else if (a == "--pictures") {
            std::string n;
            ok = value(&n);
            char* end = nullptr;
            long v = ok ? std::strtol(n.c_str(), &end, 10) : 0;
            if (ok && (n.empty() || *end != '\0' || v < 0 || v > 100000000)) {
                std::fprintf(stderr, "game_host: --pictures needs a frame count\n");
                return 2;
            }
            opt.picturesEvery = static_cast<int>(v);
        } else if (a == "--quiet") opt.echo = false;
        else {
            std::fprintf(stderr, "usage: game_host --package DIR [--script FILE] [--out DIR] [--pictures N] [--quiet]\n");
            return 2;
        }
        if (!ok) return 2;
    }
    host::Host h;
    int rc = h.run(opt);
    if (!opt.outDir.empty()) std::printf("trace written to %s/trace.txt\n", opt.outDir.c_str());
    return rc;
}
