// One merge of a program's old window, or the floor it is held against
// (clearing that window and copying it once), for callgrind to count:
//   merge_once NAME merge|floor [FILL]
//   merge_once --list          each program's name and record count N
//   merge_once --all           every program's counts in turn, one line each
//                              ("NAME merge|floor FILL") as it is measured: one
//                              callgrind run dumping after each measured call
// FILL: realistic (the default), the window of a realistic save; empty, half
// or full: none, the first half or all of the window's records in use, three
// table flags to one flag to keep, so that what a record costs shows.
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

namespace {

// The old window of `fill`; empty when `fill` is not one.
Bytes OldWindow(const ToolProfile& p, const char* fill) {
    const std::size_t size = WindowSize(p.window);
    if (std::strcmp(fill, "realistic") == 0) {
        const Bytes save = RealisticSave(p);
        return Bytes(save.begin() + p.window.offset, save.begin() + static_cast<long>(p.window.offset + size));
    }
    std::size_t used = 0;
    if (std::strcmp(fill, "half") == 0) {
        used = p.window.count / 2;
    } else if (std::strcmp(fill, "full") == 0) {
        used = p.window.count;
    } else if (std::strcmp(fill, "empty") != 0) {
        return {};
    }
    // One record in four to keep: even a full window of the smallest profile has room for them all.
    std::vector<Record> records;
    for (std::size_t j = 0; j < used; ++j) {
        const Bytes value = {static_cast<std::uint8_t>(j), 0, 0, 0};
        if (j % 4 == 3) {
            char name[16];
            std::snprintf(name, sizeof name, "@KEEP%04zu", j);
            records.push_back({name, value});
        } else {
            records.push_back({TableName(p.unlockTable, j % p.unlockTable.count), value});
        }
    }
    return MakeWindow(p, records);
}

// The measurements of --all, in their order.
struct Measurement {
    bool merge;
    const char* fill;
};
constexpr Measurement kMeasurements[] = {
    {true, "realistic"}, {false, "realistic"}, {true, "empty"}, {true, "half"}, {true, "full"},
};

// 0 when measured, 1 when the merge did not fit or the copy came out wrong, 2 for no such fill.
int Measure(const ToolProfile& p, bool merge, const char* fill) {
    const Bytes old = OldWindow(p, fill);
    if (old.empty()) return 2;
    std::vector<std::uint8_t> out(old.size());
    if (merge) return MeasuredMerge(&p, old.data(), out.data()).fits ? 0 : 1;
    MeasuredFloor(old.data(), out.data(), old.size());
    return out[0] == old[0] ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (std::size_t i = 0; i < kAllProfileCount; ++i) {
            std::printf("%s %u\n", kAllProfiles[i].name, static_cast<unsigned>(kAllProfiles[i].profile->window.count));
        }
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--all") == 0) {
        for (std::size_t i = 0; i < kAllProfileCount; ++i) {
            for (const Measurement& m : kMeasurements) {
                std::printf("%s %s %s\n", kAllProfiles[i].name, m.merge ? "merge" : "floor", m.fill);
                if (Measure(*kAllProfiles[i].profile, m.merge, m.fill) != 0) {
                    std::fprintf(stderr, "merge_once: %s %s %s failed\n", kAllProfiles[i].name,
                                 m.merge ? "merge" : "floor", m.fill);
                    return 1;
                }
            }
        }
        return 0;
    }
    const ToolProfile* p = argc == 3 || argc == 4 ? FindProfile(argv[1]) : nullptr;
    const bool merge = p && std::strcmp(argv[2], "merge") == 0;
    const bool known = p && (merge || std::strcmp(argv[2], "floor") == 0);
    const int status = known ? Measure(*p, merge, argc == 4 ? argv[3] : "realistic") : 2;
    if (status == 2) {
        std::fprintf(stderr, "usage: merge_once --list | --all | NAME merge|floor [realistic|empty|half|full]\n");
    }
    return status;
}
