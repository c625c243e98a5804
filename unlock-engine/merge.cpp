#include <cstring>

#include "unlock.h"

namespace {

// The rules are tried in the profile's order; the first that matches drops the
// record. Byte 7 of a marker rule is read from the field whatever the name's length.
// Inlined into the merge, where the record size is a constant.
[[gnu::always_inline]] inline RecordDecision Decide(const ToolProfile& profile, const std::uint8_t* record, std::size_t nextFree) {
    const SkipRules& skip = profile.skipRules;
    for (std::size_t r = 0; r < skip.count; ++r) {
        const SkipRule& rule = skip.rules[r];
        if (std::memcmp(record, rule.prefix, rule.length) == 0 && (!rule.marker || record[7] == '_')) {
            return {RecordFate::Dropped, r};
        }
    }
    const CarryRule* carry = profile.carryRule;
    if (carry && std::memcmp(record, carry->prefix, carry->length) == 0) return {RecordFate::IntoRow, carry->row};
    if (nextFree < profile.window.count) return {RecordFate::Kept, nextFree};
    return {RecordFate::NoRoom, 0};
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
        const RecordDecision decision = Decide(profile, record, next);
        switch (decision.fate) {
            case RecordFate::Dropped: break;
            case RecordFate::IntoRow:
                // The table row keeps its name; the last such record in the window wins.
                std::memcpy(merged + decision.index * size + field, record + field, size - field);
                break;
            case RecordFate::NoRoom: ++wanted; break;  // scanning on tells the caller how many did not fit
            case RecordFate::Kept: {
                ++wanted;
                std::uint8_t* to = merged + decision.index * size;
                if (profile.nameCopy == NameCopy::WholeField) {
                    std::memcpy(to, record, field);
                } else {
                    // Only the name and its NUL; a name without NUL stops at the field's end.
                    for (std::size_t i = 0; i < field && (to[i] = record[i]) != 0; ++i) {
                    }
                }
                std::memcpy(to + field, record + field, size - field);
                next = decision.index + 1;
                break;
            }
        }
    }
    const std::size_t kept = next - table.count;
    return {wanted == kept, j, kept, wanted};
}

}  // namespace

RecordDecision DecideRecord(const ToolProfile& profile, const std::uint8_t* record, std::size_t nextFree) {
    return Decide(profile, record, nextFree);
}

MergeResult MergeFlagRecords(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged) {
    constexpr RecordLayout kWide = RecordLayout::Wide, kNarrow = RecordLayout::Narrow;
    if (profile.window.layout == kWide) return Merge<RecordSize(kWide), NameFieldSize(kWide)>(profile, old, merged);
    return Merge<RecordSize(kNarrow), NameFieldSize(kNarrow)>(profile, old, merged);
}
