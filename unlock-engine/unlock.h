// The unlock engine: one game's extras flags set to 100 % in its system save
// file, every other flag kept. A program is this engine plus one constant
// ToolProfile; nothing here knows which game it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

enum class RecordLayout : std::uint8_t {
    Wide,    // 32 bytes: 28-byte name field, 32-bit little-endian value
    Narrow,  // 16 bytes: 14-byte name field, two value bytes
};

// Field sizes of one record; both layouts keep the name first, the value last.
constexpr std::size_t RecordSize(RecordLayout layout) { return layout == RecordLayout::Wide ? 32 : 16; }
constexpr std::size_t NameFieldSize(RecordLayout layout) { return layout == RecordLayout::Wide ? 28 : 14; }
constexpr std::size_t ValueSize(RecordLayout layout) { return RecordSize(layout) - NameFieldSize(layout); }

// The part of a save file that holds the records; nothing outside it is read
// or written by the main pass.
struct RecordWindow {
    std::uint32_t offset;  // bytes from the start of the file
    std::uint32_t count;   // N records
    RecordLayout layout;
};

constexpr std::size_t WindowSize(const RecordWindow& w) { return w.count * RecordSize(w.layout); }

// The length of a NUL-terminated text, usable at compile time.
constexpr std::size_t TextLength(const char* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// The table's names in slots of one width, the longest name and its NUL, each
// name NUL-padded to it: a row is one copy of a known size, and the program
// holds no pointer (and relocation) per name.
struct UnlockTable {
    const char* slots;  // `count` slots of `width` bytes, in row order
    std::size_t width;
    std::size_t count;  // T rows
};

// Row `row`'s flag name, NUL-terminated.
constexpr const char* TableName(const UnlockTable& table, std::size_t row) { return table.slots + row * table.width; }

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

// The value bytes of every table row, as they stand in the record; a narrow
// record uses the first two.
struct SetValue {
    std::uint8_t bytes[4];
};

// An old record whose name starts with `prefix` is dropped; with `marker`
// byte 7 of the name field must also be '_', read whatever the name's length.
struct SkipRule {
    const char* prefix;
    std::size_t length;
    bool marker;
};

struct SkipRules {
    const SkipRule* rules;  // tested in this order
    std::size_t count;
};

// An old record whose name starts with `prefix` gives its value to table row
// `row` instead of being carried as a record of its own.
struct CarryRule {
    const char* prefix;
    std::size_t length;
    std::size_t row;
};

enum class NameCopy : std::uint8_t {
    WholeField,      // every byte of the name field, leftovers after the NUL too
    UpToTerminator,  // the name and its NUL; the rest of the new field stays zero
};

// The executable that proves the located folder is the game's own.
struct GameCheck {
    const char* exeName;
};

// What a save file looks like before the game first wrote it.
struct FreshFileTemplate {
    std::uint32_t size;
    const std::uint8_t* leadingBytes;
    std::size_t leadingCount;
    const char* createFailedText;  // code page 932
};

struct ToolProfile {
    const char* caption;     // code page 932, shown on every dialog
    const char* iniSection;  // section of TAVILOJP.INI holding "SaveDir"
    const char* saveFileName;
    const GameCheck* gameCheck;          // null when the game is not checked
    const FreshFileTemplate* freshFile;  // null when a missing save is not created
    RecordWindow window;
    UnlockTable unlockTable;
    SetValue setValue;
    SkipRules skipRules;
    const CarryRule* carryRule;  // null when no value is carried into a table row
    NameCopy nameCopy;
};

// Helpers for profile data: the compare length is the prefix's own length.
template <std::size_t L>
constexpr SkipRule PrefixRule(const char (&prefix)[L]) { return {prefix, L - 1, false}; }
template <std::size_t L>
constexpr SkipRule PrefixWithMarkerRule(const char (&prefix)[L]) { return {prefix, L - 1, true}; }
template <std::size_t L>
constexpr CarryRule Carry(const char (&prefix)[L], std::size_t row) { return {prefix, L - 1, row}; }

constexpr std::size_t kPathSize = 260;  // the platform's path limit, terminator included

// Compile-time promises of a profile: each program asserts ProfileIsSound on
// its own data, so a table typo fails the build, not a player's save.
namespace profile_checks {
constexpr bool Same(const char* a, const char* b) {
    std::size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) ++i;
    return a[i] == b[i];
}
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
            if (Same(TableName(t, i), TableName(t, j))) return false;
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
constexpr bool BareNamesFit(const ToolProfile& p) {
    return TextLength(p.saveFileName) < kPathSize && (!p.gameCheck || TextLength(p.gameCheck->exeName) < kPathSize);
}
// The backup and the temporary take the save's name with another three-letter
// extension (WithExtension): without one the save could never be copied or made.
constexpr bool SaveNameHasExtension(const ToolProfile& p) {
    const std::size_t n = TextLength(p.saveFileName);
    return n > 4 && p.saveFileName[n - 4] == '.';
}
}  // namespace profile_checks

constexpr bool ProfileIsSound(const ToolProfile& p) {
    using namespace profile_checks;
    return TableLeavesRoom(p) && TableSlotsFit(p) && TableNamesFit(p) && RulesCoverTable(p) && RulesFitField(p) &&
           CarryTargetIsItsRow(p) && FreshFileHoldsWindow(p) && BareNamesFit(p) &&
           SaveNameHasExtension(p);
}

// The two buffers of one run, each exactly the window's size.
struct WorkBuffers {
    std::uint8_t* old;
    std::uint8_t* merged;  // the window as it will be written back
};

// Allocates `old`, then `merged`. On false neither is held: whichever was
// allocated has been released, so the caller has nothing to free.
bool AllocWorkBuffers(const ToolProfile& profile, WorkBuffers* buffers);
void FreeWorkBuffers(WorkBuffers* buffers);

// The merge's own tests of one old record (they read only its name field), for
// whoever tells what a merge does with it: true when the skip rule drops it,
// or the carry rule takes its value.
bool MatchesSkipRule(const SkipRule& rule, const std::uint8_t* record);
bool MatchesCarryRule(const CarryRule& rule, const std::uint8_t* record);

// What a merge found in the old window.
struct MergeResult {
    bool fits;             // false: more records to carry than free rows; `merged` must not be written
    std::size_t scanned;   // in-use old records visited
    std::size_t carried;   // old records placed after the table rows
    std::size_t wanted;    // old records that asked to be carried (carried + refused)
};

// Builds `merged` from `old`: the table rows set, then every old record that
// no skip rule drops, in old order, then zero records. Reads only `old`,
// writes only `merged`, never past either's window size. When the old window
// holds more records to carry than N - T, reports fits = false; `merged` then
// holds no record outside its bounds but is not to be written.
MergeResult MergeFlagRecords(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged);

enum class LocateStatus : std::uint8_t {
    Ok,
    TooLong,  // a path would not fit its buffer: the run stops, no file touched
    NotNameable,  // the folder's name has a character the code page lacks: no path names it, no file touched
};

// Fills savePath (and exePath for a checked game) from "SaveDir" of the
// profile's INI section, or with the bare names when the INI gives none.
// Never cuts a path: a cut path names another file.
LocateStatus LocateFiles(const ToolProfile& profile, char (&savePath)[kPathSize], char (&exePath)[kPathSize]);

// True when the game's executable opens for reading and writing.
bool CheckGameFolder(const char* exePath);

// `path` with its three-letter extension replaced by `extension` (three
// letters too), so the result is exactly as long; false when `path` has no
// such extension.
bool WithExtension(const char* path, const char* extension, char (&out)[kPathSize]);

// Puts `size` bytes down as the file `path`, which does not exist yet, so that
// `path` never names a partial file, not even when the process dies or the
// power fails at any point: the bytes go, in one write, to a temporary name
// of the same length that this call creates exclusively (the first free one
// of the extensions "tmp", "t01" ... "t99"), are flushed to the disk, and only
// then is the temporary renamed to `path`, never over an existing file.
// Nothing that was there before is removed or changed: a leftover of an
// earlier run stays, and may be deleted by the player. On false `path` is as
// it was; no temporary was made when no name was free or the folder refused
// new files, else the one made has been removed, unless the platform refused
// that removal too.
bool PublishNewFile(const char* path, const std::uint8_t* bytes, std::size_t size);

enum class SaveOrigin : std::uint8_t {
    Existing,  // there before the run, to be merged as it is
    MadeNow,   // made by this run from the template
    Failed,    // the create-failure text has been shown; the save must not be opened
};

// Leaves an existing save file alone, and a name that exists but would not
// open; makes a missing save from the template through PublishNewFile, so the
// save's name holds either nothing or the whole fresh file.
SaveOrigin EnsureSaveFile(const ToolProfile& profile, const char* savePath);

// The whole life of one program: confirm, locate, (check, ensure), read,
// merge, write, report. 0 after the closing dialog of a completed run, 1 in
// every other case; a failure is never reported as success.
int RunUnlock(const ToolProfile& profile);
