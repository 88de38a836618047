// gridart: turns an ASCII-art map into a grid file.
//   gridart <map id> <art.txt> <grids_mapN.bin>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "GridArt.h"

// Exits with 2 for bad arguments and 1 for a file or art that fails. The art is parsed in full
// before the output is opened, so bad art leaves an existing grid file as it was.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: gridart <map id> <art.txt> <out.bin>\n");
        return 2;
    }
    char* end = nullptr;
    long id = std::strtol(argv[1], &end, 10);
    // Text after the digits is refused, and the range keeps the later cast to int from changing
    // the id.
    if (!end || *end != '\0' || id < -2147483647L || id > 2147483647L) {
        std::fprintf(stderr, "gridart: bad map id '%s'\n", argv[1]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gridart: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MapGridData grid;
    std::string error;
    if (!gridart::parse(art, int(id), grid, &error)) {
        std::fprintf(stderr, "gridart: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes = grid.saveToBytes();
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One check is enough for the open and the write, since a stream that failed to open stays
    // failed through write.
    if (!out) {
        std::fprintf(stderr, "gridart: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("gridart: %s: %d x %d cells, map %ld\n", argv[3], grid.getWidth(), grid.getHeight(), id);
    return 0;
}
