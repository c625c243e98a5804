// One merge of a program's realistic window, or the floor it is held against
// (clearing that window and copying it once), for callgrind to count:
//   merge_once NAME merge|floor
//   merge_once --list
// Callgrind counts what runs inside MeasuredMerge or MeasuredFloor.
#include <cstdio>
#include <cstring>
#include <vector>

#include "profiles.h"
#include "saves.h"

extern "C" {
__attribute__((noinline)) MergeResult MeasuredMerge(const ToolProfile* p, const std::uint8_t* old,
                                                    std::uint8_t* merged) {
    return MergeFlagRecords(*p, old, merged);
}

__attribute__((noinline)) void MeasuredFloor(const std::uint8_t* old, std::uint8_t* to, std::size_t size) {
    std::memset(to, 0, size);
    asm volatile("" : : "r"(to) : "memory");  // the clear is not folded into the copy
    std::memcpy(to, old, size);
    asm volatile("" : : "r"(to) : "memory");
}
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (std::size_t i = 0; i < kAllProfileCount; ++i) std::printf("%s\n", kAllProfiles[i].name);
        return 0;
    }
    const ToolProfile* p = argc == 3 ? FindProfile(argv[1]) : nullptr;
    const bool merge = p && std::strcmp(argv[2], "merge") == 0;
    if (!p || (!merge && std::strcmp(argv[2], "floor") != 0)) {
        std::fprintf(stderr, "usage: merge_once --list | NAME merge|floor\n");
        return 2;
    }
    const Bytes save = RealisticSave(*p);
    const std::size_t size = WindowSize(p->window);
    const std::uint8_t* old = save.data() + p->window.offset;
    std::vector<std::uint8_t> merged(size);
    if (merge) return MeasuredMerge(p, old, merged.data()).fits ? 0 : 1;
    MeasuredFloor(old, merged.data(), size);
    return merged[0] == old[0] ? 0 : 1;
}
