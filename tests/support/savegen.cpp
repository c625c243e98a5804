// Makes save files for the end-to-end runs and says what a run must leave,
// both from the games' facts (the profile gives only the table's names):
//   savegen NAME realistic OUT | fresh OUT | expect IN OUT
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "profiles.h"
#include "saves.h"

static int Usage() {
    std::fprintf(stderr, "usage: savegen NAME realistic OUT | fresh OUT | expect IN OUT\n");
    return 2;
}

static int Write(const char* path, const Bytes& bytes) {
    if (WriteFileBytes(path, bytes)) return 0;
    std::fprintf(stderr, "savegen: cannot write %s\n", path);
    return 2;
}

int Run(int argc, char** argv) {
    if (argc < 3) return Usage();
    const ToolProfile* profile = FindProfile(argv[1]);
    if (!profile) {
        std::fprintf(stderr, "savegen: no program called %s\n", argv[1]);
        return 2;
    }
    const std::string verb = argv[2];
    // What a fresh save holds comes from the games' facts, not the program's own data.
    const ProgramFacts& facts = FactsOf(argv[1]);
    if (verb == "realistic" && argc == 4) return Write(argv[3], RealisticSave(*profile));
    if (verb == "fresh" && argc == 4) {
        if (facts.freshSize == 0) {
            std::fprintf(stderr, "savegen: %s never creates a save\n", argv[1]);
            return 2;
        }
        return Write(argv[3], FreshSave(*profile));
    }
    if (verb == "expect" && argc == 5) {
        const std::optional<Bytes> before = ReadFileBytes(argv[3]);
        if (!before) {
            std::fprintf(stderr, "savegen: cannot read %s\n", argv[3]);
            return 2;
        }
        const std::optional<Bytes> after = AfterRun(*profile, *before);
        if (!after) {
            std::fprintf(stderr, "savegen: the window has more flags to keep than free rows\n");
            return 1;
        }
        return Write(argv[4], *after);
    }
    return Usage();
}

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::runtime_error& e) {  // what the facts lack, named
        std::fprintf(stderr, "savegen: %s\n", e.what());
        return 2;
    }
}
