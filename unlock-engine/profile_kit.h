// What a profile and a game's facts are written with: the helpers that make
// their constant data, and the compile-time checks each asserts on it. Only
// tools/NAME/profile.cpp, tools/NAME/game.h and the tests of these checks
// include it; the engine's interface is unlock.h.
#pragma once

#include <cstddef>
#include <iterator>

#include "unlock.h"

// The length of a NUL-terminated text, usable at compile time.
constexpr std::size_t TextLength(const char* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Whether two NUL-terminated texts are equal, usable at compile time.
constexpr bool SameText(const char* a, const char* b) {
    std::size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) ++i;
    return a[i] == b[i];
}

// The table as a profile writes it: a list of names in row order, packed into slots.
template <std::size_t Width, std::size_t Rows>
struct PackedTable {
    char slots[Rows * Width];
};

// The longest name and its NUL.
template <std::size_t N>
constexpr std::size_t SlotWidth(const char* const (&names)[N]) {
    std::size_t widest = 0;
    for (const char* name : names) widest = TextLength(name) > widest ? TextLength(name) : widest;
    return widest + 1;
}

// The slots of a profile's list of names, made by the compiler; the list itself stays out of the program.
template <const auto& kNames>
constexpr auto PackTable() {
    constexpr std::size_t width = SlotWidth(kNames);
    PackedTable<width, std::size(kNames)> table{};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        for (std::size_t c = 0; kNames[i][c] != 0; ++c) table.slots[i * width + c] = kNames[i][c];
    }
    return table;
}

template <std::size_t Width, std::size_t Rows>
constexpr UnlockTable TableOf(const PackedTable<Width, Rows>& table) {
    return {table.slots, Width, Rows};
}

// Helpers for profile data: the compare length is the prefix's own length.
template <std::size_t L>
constexpr SkipRule PrefixRule(const char (&prefix)[L]) { return {prefix, L - 1, false}; }
template <std::size_t L>
constexpr SkipRule PrefixWithMarkerRule(const char (&prefix)[L]) { return {prefix, L - 1, true}; }
// The carry rule of flag `name`, into the table row of that very name, found
// in the list the table is packed from: a row inserted before it moves it too.
// A name not in the list gives a row past the table, which ProfileIsSound refuses.
template <const auto& kNames, std::size_t L>
constexpr CarryRule Carry(const char (&name)[L]) {
    std::size_t row = 0;
    while (row < std::size(kNames) && !SameText(kNames[row], name)) ++row;
    return {name, L - 1, row};
}

// Compile-time promises of a profile: each program asserts ProfileIsSound on
// its own data, so a table typo fails the build, not a player's save.
namespace profile_checks {
// As a table row stands in a zeroed name field: byte i, or 0 past the name.
constexpr char FieldByte(const char* name, std::size_t i) { return i <= TextLength(name) ? name[i] : 0; }
constexpr bool StartsWith(const char* name, const char* prefix, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (FieldByte(name, i) != prefix[i]) return false;
    }
    return true;
}
constexpr bool SkipMatches(const SkipRule& rule, const char* name) {
    return StartsWith(name, rule.prefix, rule.length) && (!rule.marker || FieldByte(name, 7) == '_');
}
constexpr bool AnySkipMatches(const ToolProfile& p, const char* name) {
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        if (SkipMatches(p.skipRules.rules[r], name)) return true;
    }
    return false;
}
constexpr bool CarryMatches(const ToolProfile& p, const char* name) {
    return p.carryRule && StartsWith(name, p.carryRule->prefix, p.carryRule->length);
}
constexpr bool TableLeavesRoom(const ToolProfile& p) { return p.unlockTable.count < p.window.count; }
// No slot is wider than the name field and each name's NUL is in its slot:
// the merge copies a whole slot into a field without looking at the name.
constexpr bool TableSlotsFit(const ToolProfile& p) {
    const UnlockTable& t = p.unlockTable;
    if (t.width < 2 || t.width > NameFieldSize(p.window.layout)) return false;
    for (std::size_t i = 0; i < t.count; ++i) {
        if (TextLength(TableName(t, i)) >= t.width) return false;
    }
    return true;
}
// Each name is a flag name and occurs once.
constexpr bool TableNamesFit(const ToolProfile& p) {
    const UnlockTable& t = p.unlockTable;
    for (std::size_t i = 0; i < t.count; ++i) {
        if (TableName(t, i)[0] != '@') return false;
        for (std::size_t j = i + 1; j < t.count; ++j) {
            if (SameText(TableName(t, i), TableName(t, j))) return false;
        }
    }
    return true;
}
// An old record of a table flag never appears twice: a rule always takes it.
constexpr bool RulesCoverTable(const ToolProfile& p) {
    const UnlockTable& t = p.unlockTable;
    for (std::size_t i = 0; i < t.count; ++i) {
        if (!AnySkipMatches(p, TableName(t, i)) && !CarryMatches(p, TableName(t, i))) return false;
    }
    return true;
}
// Each rule reads only the name field and takes only records in use (a name
// starting with '@'); a marker rule's prefix does not disagree with the marker.
constexpr bool RulesFitField(const ToolProfile& p) {
    const std::size_t field = NameFieldSize(p.window.layout);
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        const SkipRule& rule = p.skipRules.rules[r];
        if (rule.length == 0 || rule.length > field || rule.prefix[0] != '@') return false;
        if (rule.marker && (field <= 7 || (rule.length > 7 && rule.prefix[7] != '_'))) return false;
    }
    const CarryRule* carry = p.carryRule;
    return p.skipRules.count > 0 &&
           (!carry || (carry->length > 0 && carry->length <= field && carry->prefix[0] == '@'));
}
// The carry target is the table row of that very flag, and no skip rule hides it.
constexpr bool CarryTargetIsItsRow(const ToolProfile& p) {
    if (!p.carryRule) return true;
    const std::size_t row = p.carryRule->row;
    return row < p.unlockTable.count && CarryMatches(p, TableName(p.unlockTable, row)) &&
           !AnySkipMatches(p, TableName(p.unlockTable, row));
}
constexpr bool FreshFileHoldsWindow(const ToolProfile& p) {
    if (!p.freshFile) return true;
    return p.freshFile->leadingCount <= p.window.offset &&
           p.freshFile->size >= p.window.offset + WindowSize(p.window);
}
constexpr bool BareNamesFit(const GameFacts& g) {
    return TextLength(g.saveFileName) < kPathSize && (!g.gameCheck.exeName || TextLength(g.gameCheck.exeName) < kPathSize);
}
// The backup, the kept copy and the temporary take the save's name with
// another three-letter extension (WithExtension): without one the save could
// never be copied, kept or made.
constexpr bool SaveNameHasExtension(const GameFacts& g) {
    const std::size_t n = TextLength(g.saveFileName);
    return n > 4 && g.saveFileName[n - 4] == '.';
}
}  // namespace profile_checks

// What a game's facts must be, for its unlocker and for the restore.
constexpr bool GameIsSound(const GameFacts& g) {
    using namespace profile_checks;
    return TextLength(g.title) > 0 && BareNamesFit(g) && SaveNameHasExtension(g);
}

constexpr bool ProfileIsSound(const ToolProfile& p) {
    using namespace profile_checks;
    return GameIsSound(p.game) && TableLeavesRoom(p) && TableSlotsFit(p) && TableNamesFit(p) && RulesCoverTable(p) &&
           RulesFitField(p) && CarryTargetIsItsRow(p) && FreshFileHoldsWindow(p);
}
