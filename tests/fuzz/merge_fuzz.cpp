// libFuzzer target for the merge: any old window for any profile must give
// the new window the profile describes, and nothing outside either buffer is
// touched. The expectation is worked out here from the profile data alone.
//
// Input: byte 0 chooses the profile (modulo their number); the rest fills the
// old window from its start. With bit 7 of byte 0 set the rest is repeated to
// the window's end (a short input then fills every row), else zeros follow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "profiles.h"

namespace {

// The checker's own loops are no news to the fuzzer: only the engine's code guides it.
#define CHECKER __attribute__((no_sanitize("coverage")))

struct Shape {
    std::size_t record, field, value;
};

// The two layouts as the save files have them, written down independently of the engine.
CHECKER Shape ShapeOf(RecordLayout layout) {
    return layout == RecordLayout::Wide ? Shape{32, 28, 4} : Shape{16, 14, 2};
}

[[noreturn]] void Broken(const char* what, const char* program, std::size_t row) {
    std::fprintf(stderr, "merge property broken for %s at row %zu: %s\n", program, row, what);
    std::abort();
}

CHECKER bool StartsWith(const std::uint8_t* field, std::size_t fieldSize, const char* prefix, std::size_t length) {
    if (length > fieldSize) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (field[i] != static_cast<std::uint8_t>(prefix[i])) return false;
    }
    return true;
}

CHECKER bool Dropped(const ToolProfile& p, const std::uint8_t* field, std::size_t fieldSize) {
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        const SkipRule& rule = p.skipRules.rules[r];
        if (StartsWith(field, fieldSize, rule.prefix, rule.length) && (!rule.marker || field[7] == '_')) {
            return true;
        }
    }
    return false;
}

struct Expectation {
    std::size_t scanned = 0;
    std::vector<std::size_t> keep;             // old record indices wanting a row of their own, in old order
    const std::uint8_t* carryValue = nullptr;  // value of the last old record the carry rule takes
};

CHECKER Expectation Scan(const ToolProfile& p, const std::uint8_t* old) {
    const Shape s = ShapeOf(p.window.layout);
    Expectation e;
    for (std::size_t j = 0; j < p.window.count; ++j) {
        const std::uint8_t* record = old + j * s.record;
        if (record[0] != '@') break;
        ++e.scanned;
        if (Dropped(p, record, s.field)) continue;
        if (p.carryRule && StartsWith(record, s.field, p.carryRule->prefix, p.carryRule->length)) {
            e.carryValue = record + s.field;
            continue;
        }
        e.keep.push_back(j);
    }
    return e;
}

CHECKER std::vector<std::uint8_t> ExpectedWindow(const ToolProfile& p, const std::uint8_t* old, const Expectation& e) {
    const Shape s = ShapeOf(p.window.layout);
    std::vector<std::uint8_t> want(p.window.count * s.record, 0);
    const std::size_t rows = p.unlockTable.count;
    for (std::size_t i = 0; i < rows; ++i) {
        std::uint8_t* row = want.data() + i * s.record;
        const char* name = TableName(p.unlockTable, i);
        for (std::size_t k = 0; name[k] != 0; ++k) row[k] = static_cast<std::uint8_t>(name[k]);
        const bool carried = p.carryRule && i == p.carryRule->row && e.carryValue;
        std::memcpy(row + s.field, carried ? e.carryValue : p.setValue.bytes, s.value);
    }
    for (std::size_t k = 0; k < e.keep.size(); ++k) {
        const std::uint8_t* from = old + e.keep[k] * s.record;
        std::uint8_t* row = want.data() + (rows + k) * s.record;
        for (std::size_t b = 0; b < s.field; ++b) {
            row[b] = from[b];
            if (p.nameCopy == NameCopy::UpToTerminator && from[b] == 0) break;
        }
        std::memcpy(row + s.field, from + s.field, s.value);
    }
    return want;
}

CHECKER std::size_t FirstDifferentRow(const ToolProfile& p, const std::uint8_t* got, const std::uint8_t* want) {
    const std::size_t size = ShapeOf(p.window.layout).record;
    std::size_t row = 0;
    while (row < p.window.count && std::memcmp(got + row * size, want + row * size, size) == 0) ++row;
    return row;
}

void Check(const NamedProfile& named, const std::uint8_t* data, std::size_t size) {
    const ToolProfile& p = *named.profile;
    const Shape s = ShapeOf(p.window.layout);
    const std::size_t bytes = p.window.count * s.record;
    const std::size_t freeRows = p.window.count - p.unlockTable.count;

    // Exactly window-sized heap blocks: any access past either is an ASan report.
    auto* old = static_cast<std::uint8_t*>(std::malloc(bytes));
    auto* merged = static_cast<std::uint8_t*>(std::malloc(bytes));
    const std::size_t given = size - 1 < bytes ? size - 1 : bytes;
    std::memcpy(old, data + 1, given);
    if ((data[0] & 0x80) != 0 && given > 0) {
        for (std::size_t at = given; at < bytes; at += given) {
            std::memcpy(old + at, old, given < bytes - at ? given : bytes - at);
        }
    } else {
        std::memset(old + given, 0, bytes - given);
    }
    std::memset(merged, 0xA5, bytes);  // a byte the merge forgets to write shows
    const std::vector<std::uint8_t> oldBefore(old, old + bytes);

    const MergeResult r = MergeFlagRecords(p, old, merged);
    const Expectation e = Scan(p, old);
    if (std::memcmp(old, oldBefore.data(), bytes) != 0) Broken("the old window was written", named.name, 0);
    if (r.scanned != e.scanned) Broken("scan stopped elsewhere", named.name, r.scanned);
    if (r.wanted != e.keep.size()) Broken("wrong number of records wanting a row", named.name, r.wanted);
    if (r.fits != (e.keep.size() <= freeRows)) Broken("fits does not match the free rows", named.name, r.wanted);
    if (r.carried != (r.fits ? e.keep.size() : freeRows)) Broken("wrong number carried", named.name, r.carried);

    if (r.fits) {
        const std::vector<std::uint8_t> want = ExpectedWindow(p, old, e);
        const std::size_t row = FirstDifferentRow(p, merged, want.data());
        if (row < p.unlockTable.count) Broken("table row differs", named.name, row);
        if (row < p.unlockTable.count + e.keep.size()) Broken("carried record differs", named.name, row);
        if (row < p.window.count) Broken("row past the carried records not zero", named.name, row);
        // A second run over its own output changes nothing.
        auto* again = static_cast<std::uint8_t*>(std::malloc(bytes));
        const MergeResult r2 = MergeFlagRecords(p, merged, again);
        if (!r2.fits || std::memcmp(again, merged, bytes) != 0) Broken("merging twice differs", named.name, 0);
        std::free(again);
    }
    std::free(merged);
    std::free(old);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Check(kAllProfiles[data[0] % kAllProfileCount], data, size);
    return 0;
}
