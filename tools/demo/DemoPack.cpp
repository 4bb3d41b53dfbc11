// DemoPack <archive> <file>...: writes a RunLib pack, a RAR archive with the files stored under
// their names (ANSI paths).
#include "RarWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "DemoPack <archive> <file>...\n");
        return 1;
    }
    try {
        rar::RarWriter writer(argv[1]);
        for (int i = 2; i < argc; ++i) {
            const std::string path = argv[i];
            const size_t slash = path.find_last_of("\\/");
            writer.AddFileFromDisk(slash == std::string::npos ? path : path.substr(slash + 1),
                                   path);
        }
        writer.Close();
    } catch (const std::exception& e) {
        fprintf(stderr, "DemoPack: %s\n", e.what());
        return 1;
    }
    return 0;
}
