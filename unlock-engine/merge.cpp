#include <cstring>

#include "unlock.h"

namespace {

// A prefix test as four words, to be held in registers through the scan.
struct Words {
    std::uint64_t want[2], mask[2];
};

Words WordsOf(const PrefixMask& m) {
    Words w;
    std::memcpy(w.want, m.want, sizeof w.want);
    std::memcpy(w.mask, m.mask, sizeof w.mask);
    return w;
}

// Every record is at least kMaskedBytes long, so the test never reads past the
// window; bytes beyond the field are masked out. Most prefixes end within the
// first word, and most records differ from a rule there.
bool Masked(const Words& w, const std::uint8_t* field) {
    std::uint64_t bytes[2];
    std::memcpy(bytes, field, sizeof bytes);
    return ((bytes[0] ^ w.want[0]) & w.mask[0]) == 0 && (w.mask[1] == 0 || ((bytes[1] ^ w.want[1]) & w.mask[1]) == 0);
}

// Any rule that matches drops the record: the first (a profile has one at
// least) from registers, the others from the profile.
bool Dropped(const Words& first, const SkipRule* more, const SkipRule* end, const std::uint8_t* field) {
    if (Masked(first, field)) return true;
    for (; more != end; ++more) {
        if (Masked(WordsOf(more->match), field)) return true;
    }
    return false;
}

// Copies a slot of 8 to 16 bytes as two 8-byte words, the second ending where
// the slot ends (they overlap when the slot is narrower than 16).
void PutSlot(std::uint8_t* to, const char* slot, std::size_t width) {
    std::memcpy(to, slot, 8);
    std::memcpy(to + width - 8, slot + width - 8, 8);
}

// Writes every table row whole, name field and value, and returns the row after the last.
template <std::size_t R, std::size_t F>
std::uint8_t* PutTable(const UnlockTable& table, const SetValue& set, std::uint8_t* to) {
    std::uint8_t value[R - F];
    std::memcpy(value, set.bytes, sizeof value);
    static constexpr std::uint8_t kZeros[F] = {};
    const char* slot = table.slots;
    for (std::size_t r = 0; r < table.runCount; ++r) {
        const std::size_t width = table.runs[r].width;
        std::uint8_t* const end = to + table.runs[r].count * R;
        // Eight rows a turn where the optimiser unrolls: the loop's own steps are much of a row.
#pragma GCC unroll 8
        for (; to != end; to += R, slot += width) {
            if (width == F) {
                // The slot is the field: one record-sized copy (the storage is
                // padded for the last one), the value then put over what followed.
                std::memcpy(to, slot, R);
            } else {
                std::memcpy(to, kZeros, F);
                if (width >= 8 && width <= 16) {
                    PutSlot(to, slot, width);
                } else {
                    std::memcpy(to, slot, width);  // names under 7 or over 15 letters: rare
                }
            }
            std::memcpy(to + F, value, sizeof value);
        }
    }
    return to;
}

template <std::size_t R, std::size_t F>
MergeResult Merge(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged) {
    static_assert(R >= kMaskedBytes);
    const std::size_t count = profile.window.count;
    std::uint8_t* to = PutTable<R, F>(profile.unlockTable, profile.setValue, merged);
    std::uint8_t* const rowsEnd = merged + count * R;

    // Held in locals: every byte written to `merged` might otherwise alias the profile.
    const SkipRule* const rules = profile.skipRules.rules;
    const SkipRule* const rulesEnd = rules + profile.skipRules.count;
    const Words firstRule = WordsOf(rules[0].match);
    const CarryRule* const carry = profile.carryRule;
    const bool wholeField = profile.nameCopy == NameCopy::WholeField;
    std::size_t wanted = 0;
    const std::uint8_t* record = old;
    const std::uint8_t* const oldEnd = old + count * R;
    for (; record != oldEnd; record += R) {
        // Every rule's prefix starts with '@': a dropped record is one in use.
        if (Dropped(firstRule, rules + 1, rulesEnd, record)) continue;
        if (record[0] != '@') break;
        if (carry && Masked(WordsOf(carry->match), record)) {
            // The table row keeps its name; the last such record in the window wins.
            std::memcpy(merged + carry->row * R + F, record + F, R - F);
            continue;
        }
        ++wanted;
        if (to == rowsEnd) continue;  // keep scanning so the caller learns how many did not fit
        if (wholeField) {
            std::memcpy(to, record, R);
        } else {
            // Only the name and its NUL; a name without NUL stops at the field's end.
            std::memset(to, 0, F);
            for (std::size_t i = 0; i < F && (to[i] = record[i]) != 0; ++i) {
            }
            std::memcpy(to + F, record + F, R - F);
        }
        to += R;
    }
    // Only the rows after the last one written are cleared.
    std::memset(to, 0, static_cast<std::size_t>(rowsEnd - to));
    const std::size_t carried = static_cast<std::size_t>(to - merged) / R - profile.unlockTable.count;
    return {wanted == carried, static_cast<std::size_t>(record - old) / R, carried, wanted};
}

}  // namespace

bool MatchesSkipRule(const SkipRule& rule, const std::uint8_t* record) { return Masked(WordsOf(rule.match), record); }
bool MatchesCarryRule(const CarryRule& rule, const std::uint8_t* record) { return Masked(WordsOf(rule.match), record); }

MergeResult MergeFlagRecords(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged) {
    constexpr RecordLayout kWide = RecordLayout::Wide, kNarrow = RecordLayout::Narrow;
    if (profile.window.layout == kWide) return Merge<RecordSize(kWide), NameFieldSize(kWide)>(profile, old, merged);
    return Merge<RecordSize(kNarrow), NameFieldSize(kNarrow)>(profile, old, merged);
}
