// One whole native run against real files, to watch its system calls:
//   run_once NAME DIR realistic|missing   lays out DIR (save as the game left it, or none)
//                                         and prints: save path, window bytes, fresh save bytes
//   run_once NAME DIR                     runs the program on DIR, every dialog answered OK
//   run_once --list                       the program names
// The stand-in is the platform here: its file calls are plain POSIX calls.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "profiles.h"
#include "saves.h"
#include "standin.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (std::size_t i = 0; i < kAllProfileCount; ++i) std::printf("%s\n", kAllProfiles[i].name);
        return 0;
    }
    const ToolProfile* p = argc >= 3 ? FindProfile(argv[1]) : nullptr;
    if (!p || argc > 4) {
        std::fprintf(stderr, "usage: run_once --list | NAME DIR [realistic|missing]\n");
        return 2;
    }
    const std::string dir = argv[2];
    const std::string save = dir + "/" + p->game.saveFileName;
    if (argc == 4) {
        const bool missing = std::strcmp(argv[3], "missing") == 0;
        if (missing && !p->freshFile) return 3;  // the program never makes a save
        std::filesystem::create_directories(dir);
        std::filesystem::remove(save);
        // A run makes the backup copy only when none is there, so none is left from an earlier run.
        for (const char* extension : {"bak", "tmp"}) std::filesystem::remove(save.substr(0, save.size() - 3) + extension);
        if (!missing && !WriteFileBytes(save, RealisticSave(*p))) return 2;
        if (p->game.gameCheck.exeName && !WriteFileBytes(dir + "/" + p->game.gameCheck.exeName, {'M', 'Z'})) return 2;
        // What the caller needs to read a trace: the save, its window's size, a fresh save's size.
        std::printf("%s %zu %u\n", save.c_str(), WindowSize(p->window), missing ? p->freshFile->size : 0u);
        return 0;
    }
    standin::Reset(dir, dir);  // no INI value: the save is looked for in the current folder
    const int code = RunUnlock(*p);
    for (const standin::Dialog& d : standin::Dialogs()) {
        std::fprintf(stderr, "dialog %#x: %s\n", d.style, d.text.c_str());
    }
    return code;
}
