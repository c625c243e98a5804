#include <cstring>

#include "unlock.h"

bool MatchesSkipRule(const SkipRule& rule, const std::uint8_t* record) {
    // Byte 7 is read from the field whatever the name's length.
    return std::memcmp(record, rule.prefix, rule.length) == 0 && (!rule.marker || record[7] == '_');
}

bool MatchesCarryRule(const CarryRule& rule, const std::uint8_t* record) {
    return std::memcmp(record, rule.prefix, rule.length) == 0;
}

namespace {

// The rules are tried in the profile's order; the first that matches drops the record.
bool Dropped(const SkipRules& rules, const std::uint8_t* record) {
    for (std::size_t r = 0; r < rules.count; ++r) {
        if (MatchesSkipRule(rules.rules[r], record)) return true;
    }
    return false;
}

// One merge per layout: record and field sizes known to the compiler make the
// value copies moves of a fixed size rather than calls or byte loops.
template <std::size_t size, std::size_t field>
MergeResult Merge(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged) {
    const std::size_t count = profile.window.count;
    const UnlockTable& table = profile.unlockTable;

    std::memset(merged, 0, count * size);
    for (std::size_t i = 0; i < table.count; ++i) {
        std::uint8_t* row = merged + i * size;
        std::memcpy(row, TableName(table, i), table.width);  // the name, NUL-padded to its slot
        std::memcpy(row + field, profile.setValue.bytes, size - field);
    }

    std::size_t next = table.count;
    std::size_t wanted = 0;
    std::size_t j = 0;
    for (; j < count && old[j * size] == '@'; ++j) {
        const std::uint8_t* record = old + j * size;
        if (Dropped(profile.skipRules, record)) continue;
        if (profile.carryRule && MatchesCarryRule(*profile.carryRule, record)) {
            // The table row keeps its name; the last such record in the window wins.
            std::memcpy(merged + profile.carryRule->row * size + field, record + field, size - field);
            continue;
        }
        ++wanted;
        if (next == count) continue;  // keep scanning so the caller learns how many did not fit
        std::uint8_t* to = merged + next * size;
        if (profile.nameCopy == NameCopy::WholeField) {
            std::memcpy(to, record, field);
        } else {
            // Only the name and its NUL; a name without NUL stops at the field's end.
            for (std::size_t i = 0; i < field && (to[i] = record[i]) != 0; ++i) {
            }
        }
        std::memcpy(to + field, record + field, size - field);
        ++next;
    }
    const std::size_t carried = next - table.count;
    return {wanted == carried, j, carried, wanted};
}

}  // namespace

MergeResult MergeFlagRecords(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged) {
    constexpr RecordLayout kWide = RecordLayout::Wide, kNarrow = RecordLayout::Narrow;
    if (profile.window.layout == kWide) return Merge<RecordSize(kWide), NameFieldSize(kWide)>(profile, old, merged);
    return Merge<RecordSize(kNarrow), NameFieldSize(kNarrow)>(profile, old, merged);
}
