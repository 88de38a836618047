// Renders the fixture map to a PNG: mapfixture OUT.png [--no-weather] [--rain] [--frames N]
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MapFixture.h"

// Unknown options are passed over in silence, and so is --frames without a value after it.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [--no-weather] [--rain] [--frames N]\n", argv[0]);
        return 2;
    }
    mapfixture::Options options;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-weather")) options.weather = false;
        else if (!std::strcmp(argv[i], "--rain")) options.rain = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) options.frames = std::atoi(argv[++i]);
    }
    // A relative name is made absolute: OUT.png given in /work becomes /work/OUT.png.
    std::string out = argv[1];
    if (!out.empty() && out[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) out = std::string(cwd) + "/" + out;
    }
    // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mapfixture_XXXXXX";
    const char* work = mkdtemp(tmpl);
    if (!work) return 1;
    std::string error;
    bool ok = mapfixture::renderToFile(options, work, out, &error);
    // Comes before the test of ok so that both outcomes reach it; rmdir removes only an empty
    // folder.
    rmdir(work);
    if (!ok) {
        std::fprintf(stderr, "mapfixture: the map could not be rendered: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
