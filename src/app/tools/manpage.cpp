// Writes the manual page, tennis(6), from the command line's option table: run
// by the build, so the page can never part from --help.
#include <cstdio>
#include <string>

#include "app/options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tennis_manpage OUTPUT\n");
        return 2;
    }
    const std::string page = app::ManPage(TENNIS_VERSION);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(page.data(), 1, page.size(), f) != page.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "tennis_manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
