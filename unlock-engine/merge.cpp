#include <cstring>

#include "unlock.h"

bool MatchesPrefix(const char* prefix, std::size_t length, const std::uint8_t* nameField, std::size_t fieldSize) {
    return length <= fieldSize && std::memcmp(nameField, prefix, length) == 0;
}

bool MatchesSkipRule(const SkipRule& rule, const std::uint8_t* nameField, std::size_t fieldSize) {
    if (!MatchesPrefix(rule.prefix, rule.length, nameField, fieldSize)) return false;
    constexpr std::size_t kMarkerByte = 7;
    return !rule.marker || (kMarkerByte < fieldSize && nameField[kMarkerByte] == '_');
}

// The first rule that matches decides, so the order of the profile's rules is kept.
static bool Dropped(const ToolProfile& profile, const std::uint8_t* nameField) {
    const std::size_t fieldSize = NameFieldSize(profile.window.layout);
    for (std::size_t i = 0; i < profile.skipRules.count; ++i) {
        if (MatchesSkipRule(profile.skipRules.rules[i], nameField, fieldSize)) return true;
    }
    return false;
}

static void CopyName(NameCopy mode, const std::uint8_t* from, std::uint8_t* to, std::size_t fieldSize) {
    if (mode == NameCopy::WholeField) {
        std::memcpy(to, from, fieldSize);
        return;
    }
    // The destination field is already zero; a name without NUL stops at the field's end.
    for (std::size_t i = 0; i < fieldSize; ++i) {
        to[i] = from[i];
        if (from[i] == 0) break;
    }
}

MergeResult MergeFlagRecords(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged) {
    const RecordWindow& window = profile.window;
    const std::size_t recordSize = RecordSize(window.layout);
    const std::size_t fieldSize = NameFieldSize(window.layout);
    const std::size_t valueSize = ValueSize(window.layout);
    const UnlockTable& table = profile.unlockTable;

    std::memset(merged, 0, WindowSize(window));
    for (std::size_t i = 0; i < table.count; ++i) {
        std::uint8_t* row = merged + i * recordSize;
        std::memcpy(row, TableName(table, i), std::strlen(TableName(table, i)) + 1);
        std::memcpy(row + fieldSize, profile.setValue.bytes, valueSize);
    }

    MergeResult result{true, 0, 0, 0};
    const CarryRule* carry = profile.carryRule;
    std::size_t next = table.count;
    for (std::size_t j = 0; j < window.count && old[j * recordSize] == '@'; ++j) {
        const std::uint8_t* record = old + j * recordSize;
        ++result.scanned;
        if (Dropped(profile, record)) continue;
        if (carry && MatchesPrefix(carry->prefix, carry->length, record, fieldSize)) {
            // The table row keeps its name; the last such record in the window wins.
            std::memcpy(merged + carry->row * recordSize + fieldSize, record + fieldSize, valueSize);
            continue;
        }
        ++result.wanted;
        if (next >= window.count) {
            result.fits = false;  // keep scanning so the caller learns how many did not fit
            continue;
        }
        std::uint8_t* row = merged + next * recordSize;
        CopyName(profile.nameCopy, record, row, fieldSize);
        std::memcpy(row + fieldSize, record + fieldSize, valueSize);
        ++next;
        ++result.carried;
    }
    return result;
}
