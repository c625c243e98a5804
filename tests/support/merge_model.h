// The merge worked out from the save layout's rules alone, written apart from
// the engine so that a test never takes the engine's word for its own result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The model's work is no news to a fuzzer: only the engine's code should guide it.
#if defined(__clang__)
#define MODEL_UNGUIDED __attribute__((no_sanitize("coverage")))
#else
#define MODEL_UNGUIDED
#endif

struct ModelRule {
    std::string prefix;
    bool marker;  // also '_' at byte 7 of the name field, whatever the name's length
};

// One game's window and rules, as plain values.
struct MergeRules {
    std::size_t recordSize, fieldSize, valueSize;
    std::size_t records;  // N
    std::vector<std::string> table;
    std::vector<std::uint8_t> setValue;  // at least valueSize bytes
    std::vector<ModelRule> skip;         // in the order they are tested
    bool carries;
    std::string carryPrefix;
    std::size_t carryRow;
    bool wholeField;  // name copy: the whole field, else up to the NUL
};

struct ModelResult {
    std::size_t scanned;                // in-use old records
    std::vector<std::size_t> keep;      // old records wanting a row of their own, in old order
    bool fits;                          // keep.size() <= N - T
    std::vector<std::uint8_t> window;   // the window to write; meaningful only when it fits
};

// The new window from `old`, a window of N records.
ModelResult MergeModel(const MergeRules& rules, const std::uint8_t* old);
