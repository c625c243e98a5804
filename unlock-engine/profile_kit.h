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
// its own data, so a table typo fails the build, not a player's save. Each
// rule gives the first row (or rule) that breaks it, and the table's row count
// (or the rule count) when none does: a failed assertion shows the row.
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
constexpr std::size_t Rows(const ToolProfile& p) { return p.unlockTable.count; }
constexpr bool TableLeavesRoom(const ToolProfile& p) { return p.unlockTable.count < p.window.count; }
// The slots fit the name field: the merge copies a whole slot into a field without looking at the name.
constexpr bool SlotsFitField(const ToolProfile& p) {
    return p.unlockTable.width >= 2 && p.unlockTable.width <= NameFieldSize(p.window.layout);
}
// The first row whose name and NUL do not fit its slot.
constexpr std::size_t RowPastItsSlot(const ToolProfile& p) {
    const UnlockTable& t = p.unlockTable;
    for (std::size_t i = 0; i < t.count; ++i) {
        if (TextLength(TableName(t, i)) >= t.width) return i;
    }
    return t.count;
}
// The first row whose name is not a flag name (one starting with '@').
constexpr std::size_t RowNotAFlag(const ToolProfile& p) {
    const UnlockTable& t = p.unlockTable;
    for (std::size_t i = 0; i < t.count; ++i) {
        if (TableName(t, i)[0] != '@') return i;
    }
    return t.count;
}
// The first row whose name an earlier row has already.
constexpr std::size_t RowRepeated(const ToolProfile& p) {
    const UnlockTable& t = p.unlockTable;
    for (std::size_t j = 0; j < t.count; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            if (SameText(TableName(t, i), TableName(t, j))) return j;
        }
    }
    return t.count;
}
// The first row that no rule takes: an old record of it would appear twice.
constexpr std::size_t RowUncovered(const ToolProfile& p) {
    const UnlockTable& t = p.unlockTable;
    for (std::size_t i = 0; i < t.count; ++i) {
        if (!AnySkipMatches(p, TableName(t, i)) && !CarryMatches(p, TableName(t, i))) return i;
    }
    return t.count;
}
// The first skip rule that reads past the name field, is empty, would take
// records not in use (a prefix not starting with '@'), or is a marker rule
// whose prefix disagrees with the marker (a byte 7 that is not '_').
constexpr std::size_t RuleUnfit(const ToolProfile& p) {
    const std::size_t field = NameFieldSize(p.window.layout);
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        const SkipRule& rule = p.skipRules.rules[r];
        if (rule.length == 0 || rule.length > field || rule.prefix[0] != '@') return r;
        if (rule.marker && (field <= 7 || (rule.length > 7 && rule.prefix[7] != '_'))) return r;
    }
    return p.skipRules.count;
}
constexpr bool CarryFitsField(const ToolProfile& p) {
    const CarryRule* carry = p.carryRule;
    return !carry || (carry->length > 0 && carry->length <= NameFieldSize(p.window.layout) && carry->prefix[0] == '@');
}
// The carry rule's row: the row count when the profile has none, else where
// Carry found its name (the row count too when the list lacks it).
constexpr std::size_t CarryRow(const ToolProfile& p) { return p.carryRule ? p.carryRule->row : p.unlockTable.count; }
// The carry target is the table row of that very flag, and no skip rule hides it.
constexpr bool CarryTargetIsItsRow(const ToolProfile& p) {
    if (!p.carryRule || p.carryRule->row >= p.unlockTable.count) return !p.carryRule;
    const char* name = TableName(p.unlockTable, p.carryRule->row);
    return CarryMatches(p, name) && !AnySkipMatches(p, name);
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

// Every promise of profile P, each its own assertion: a broken one fails the
// build with its own message, and where a row breaks it, the note under the
// message shows "(ROW == ROWS)": that row of kNames, counting from 0.
template <const ToolProfile& P>
constexpr bool ProfileIsSound() {
    using namespace profile_checks;
    static_assert(TableLeavesRoom(P), "the table has as many rows as the window: no free row for the other flags");
    static_assert(SlotsFitField(P), "a table name does not fit the record's name field with its NUL");
    static_assert(RowPastItsSlot(P) == Rows(P), "a table name is longer than its slot (write the table with PackTable)");
    static_assert(RowNotAFlag(P) == Rows(P), "a table name does not start with '@': that row of kNames");
    static_assert(RowRepeated(P) == Rows(P), "a table name occurs twice: that row of kNames repeats an earlier one");
    static_assert(RowUncovered(P) == Rows(P), "no skip or carry rule takes that row of kNames: add its family's rule");
    static_assert(RuleUnfit(P) == P.skipRules.count,
                  "that skip rule is empty, longer than the name field, not an '@' prefix, or a marker rule "
                  "without '_' at byte 7");
    static_assert(P.skipRules.count > 0, "a profile needs at least one skip rule");
    static_assert(CarryFitsField(P), "the carry rule's prefix is empty, longer than the name field or not '@...'");
    static_assert(!P.carryRule || CarryRow(P) < Rows(P), "the carry rule's flag is not a row of kNames (Carry found "
                                                        "no row of that name)");
    static_assert(CarryTargetIsItsRow(P), "the carry rule's row holds another flag, or a skip rule takes its flag");
    static_assert(FreshFileHoldsWindow(P), "the fresh save is shorter than the window's end, or its leading bytes "
                                           "reach into the window");
    static_assert(TextLength(P.game.title) > 0, "the game's facts (game.h) give no title");
    static_assert(BareNamesFit(P.game), "the save's or the game's file name does not fit a path");
    static_assert(SaveNameHasExtension(P.game), "the save's name has no three-letter extension for NAME.bak");
    return true;
}
