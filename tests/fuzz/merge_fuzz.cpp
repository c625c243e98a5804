// libFuzzer target for the merge: any old window for any profile must give
// the new window the profile describes, and nothing outside either buffer is
// touched. The expectation comes from the tests' own model of the merge, fed
// with the profile's rules (the profile tests pin those to the games' facts).
//
// Input: held against every profile in turn, so a game added to the list
// takes nothing from the others' coverage. Byte 1 on fills the old window from
// its start; with bit 7 of byte 0 set it is repeated to the window's end (a
// short input then fills every row), else zeros follow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "merge_model.h"
#include "profiles.h"

namespace {

[[noreturn]] void Broken(const char* what, const char* program, std::size_t row) {
    std::fprintf(stderr, "merge property broken for %s at row %zu: %s\n", program, row, what);
    std::abort();
}

// The profile's rules as the model takes them, in the engine's own record and field sizes.
MODEL_UNGUIDED MergeRules RulesOf(const ToolProfile& p) {
    const RecordLayout layout = p.window.layout;
    MergeRules m{RecordSize(layout), NameFieldSize(layout), ValueSize(layout), p.window.count, {},
                 std::vector<std::uint8_t>(p.setValue.bytes, p.setValue.bytes + 4), {}, p.carryRule != nullptr, "", 0,
                 p.nameCopy == NameCopy::WholeField};
    for (std::size_t i = 0; i < p.unlockTable.count; ++i) m.table.push_back(TableName(p.unlockTable, i));
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        const SkipRule& rule = p.skipRules.rules[r];
        m.skip.push_back({std::string(rule.prefix, rule.length), rule.marker});
    }
    if (p.carryRule) {
        m.carryPrefix.assign(p.carryRule->prefix, p.carryRule->length);
        m.carryRow = p.carryRule->row;
    }
    return m;
}

const MergeRules& CachedRulesOf(std::size_t index) {
    static std::vector<MergeRules> rules;
    if (rules.empty()) {
        for (std::size_t i = 0; i < kAllProfileCount; ++i) rules.push_back(RulesOf(*kAllProfiles[i].profile));
    }
    return rules[index];
}

MODEL_UNGUIDED std::size_t FirstDifferentRow(const MergeRules& m, const std::uint8_t* got, const std::uint8_t* want) {
    std::size_t row = 0;
    while (row < m.records && std::memcmp(got + row * m.recordSize, want + row * m.recordSize, m.recordSize) == 0) {
        ++row;
    }
    return row;
}

void Check(std::size_t index, const std::uint8_t* data, std::size_t size) {
    const NamedProfile& named = kAllProfiles[index];
    const ToolProfile& p = *named.profile;
    const MergeRules& m = CachedRulesOf(index);
    const std::size_t bytes = m.records * m.recordSize;
    const std::size_t freeRows = m.records - m.table.size();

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
    const ModelResult e = MergeModel(m, old);
    if (std::memcmp(old, oldBefore.data(), bytes) != 0) Broken("the old window was written", named.name, 0);
    if (r.scanned != e.scanned) Broken("scan stopped elsewhere", named.name, r.scanned);
    if (r.wanted != e.keep.size()) Broken("wrong number of records wanting a row", named.name, r.wanted);
    if (r.fits != e.fits) Broken("fits does not match the free rows", named.name, r.wanted);
    if (r.kept != (r.fits ? e.keep.size() : freeRows)) Broken("wrong number kept", named.name, r.kept);

    if (r.fits) {
        const std::size_t row = FirstDifferentRow(m, merged, e.window.data());
        if (row < p.unlockTable.count) Broken("table row differs", named.name, row);
        if (row < p.unlockTable.count + e.keep.size()) Broken("kept record differs", named.name, row);
        if (row < p.window.count) Broken("row past the kept records not zero", named.name, row);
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
    for (std::size_t i = 0; i < kAllProfileCount; ++i) Check(i, data, size);
    return 0;
}
