// packer: builds the package folder from a data folder (see Packer.h).
//
//   packer [--version V] [--quiet] DATA OUT     (V: above 0, default 256)
#include <cstdio>
#include <string>
#include <vector>

#include "Packer.h"

int main(int argc, char** argv) {
    packer::Options opt;
    bool quiet = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // As the last argument, --version has no value to take; it falls through to the test for
        // '-' and ends in the usage text.
        if (a == "--version" && i + 1 < argc) {
            // A value of 0 parses and passes here; Pack refuses it, which ends in exit code 1
            // instead of 2.
            if (!packer::ParseVersionValue(argv[++i], opt.versionValue)) {
                std::fprintf(stderr, "packer: bad version %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--quiet") {
            quiet = true;
        } else if (!a.empty() && a[0] == '-') {
            // A folder whose name starts with '-' has to be given as "./-name".
            std::fprintf(stderr, "usage: packer [--version V] [--quiet] DATA OUT\n");
            return 2;
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: packer [--version V] [--quiet] DATA OUT\n");
        return 2;
    }
    opt.dataDir = args[0];
    opt.outDir = args[1];
    packer::Result r = packer::Pack(opt);
    if (!r.ok) {
        std::fprintf(stderr, "packer: %s\n", r.error.c_str());
        return 1;
    }
    if (!quiet) {
        for (size_t g = 0; g < r.groups.size(); g++) {
            // Groups are kept by copy number minus 1, so g + 1 is the N of
            // "common/duplicate/N.bin".
            std::printf("packer: shared copy %zu:", g + 1);
            for (const std::string& n : r.groups[g]) std::printf(" %s", n.c_str());
            std::printf("\n");
        }
        // The count includes stored extras, shared copies and the index in common.plix, so the
        // counts need not add up to r.files.
        for (const packer::Archive& a : r.archives)
            std::printf("packer: plix/%s %zu files, %llu bytes\n", a.filename.c_str(), a.paths.size(),
                        (unsigned long long)a.size);
        std::printf("packer: %zu data files -> %s\n", r.files, opt.outDir.c_str());
    }
    return 0;
}
