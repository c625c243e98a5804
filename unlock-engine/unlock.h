// The unlock engine: one game's extras flags set to 100 % in its system save
// file, every other flag kept. A program is this engine plus one constant
// ToolProfile; nothing here knows which game it serves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "path_limit.h"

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
// `row` instead of being kept as a record of its own. A profile writes it
// with Carry (profile_kit.h), which finds the row of that name in the table.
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
    const char* exeName;  // null: the game is not checked
};

// What a save file looks like before the game first wrote it.
struct FreshFileTemplate {
    std::uint32_t size;
    const std::uint8_t* leadingBytes;
    std::size_t leadingCount;
    const char* createFailedText;  // code page 932
};

// What every program that serves a game knows of it, its unlocker and the
// restore alike: where its save is and how its folder is proven. One per game
// (tools/NAME/game.h), beside and apart from its flag table.
struct GameFacts {
    const char* title;       // code page 932, from the game's title.h
    const char* iniSection;  // section of TAVILOJP.INI holding "SaveDir"
    const char* saveFileName;
    GameCheck gameCheck;  // its exeName null when the game is not checked
};

// Every game's facts, in the order of tools/programs.txt: a list written from
// it into the build (tools/all_games.cpp.in), linked by the restore and the tests.
extern const GameFacts* const kAllGames[];
extern const std::size_t kAllGameCount;
constexpr std::size_t kMostGames = 8;  // what a run over every game holds room for

struct ToolProfile {
    const char* caption;  // code page 932, shown on every dialog
    // The game's facts as its game.h gives them: held, not pointed to, so that
    // the optimiser still sees each a constant of the program.
    GameFacts game;
    const FreshFileTemplate* freshFile;  // null when a missing save is not created
    RecordWindow window;
    UnlockTable unlockTable;
    SetValue setValue;
    SkipRules skipRules;
    const CarryRule* carryRule;  // null when no value is carried into a table row
    NameCopy nameCopy;
};

// The two buffers of one run, each exactly the window's size.
struct WorkBuffers {
    std::uint8_t* old;
    std::uint8_t* merged;  // the window as it will be written back
};

// Allocates `old`, then `merged`. On false neither is held: whichever was
// allocated has been released, so the caller has nothing to free.
bool AllocWorkBuffers(const ToolProfile& profile, WorkBuffers* buffers);
void FreeWorkBuffers(WorkBuffers* buffers);

// What the merge does with one in-use old record, decided in this order from
// its name field alone (the value plays no part):
enum class RecordFate : std::uint8_t {
    Dropped,  // skip rule `index`, the first of the profile's that matches, drops it
    IntoRow,  // the carry rule takes it: its value goes to table row `index`
    Kept,     // a record of its own, at row `index`: the next free row
    NoRoom,   // to be kept, but no row is left: the merge does not fit
};

struct RecordDecision {
    RecordFate fate;
    std::size_t index;  // the skip rule, the table row or the free row; 0 for NoRoom
};

// The merge's one decision about `record`, for the merge and for whoever tells
// what a run does with a save. `nextFree` is the row after the table and the
// records kept so far (T at the start of a window); a Kept record takes it.
RecordDecision DecideRecord(const ToolProfile& profile, const std::uint8_t* record, std::size_t nextFree);

// What a merge found in the old window.
struct MergeResult {
    bool fits;             // false: more records to keep than free rows; `merged` must not be written
    std::size_t scanned;   // in-use old records visited
    std::size_t kept;      // old records kept in the free rows after the table rows
    std::size_t wanted;    // old records to be kept there (kept + refused)
};

// Builds `merged` from `old`: the table rows set, then every old record that
// no skip rule drops, in old order, then zero records. Reads only `old`,
// writes only `merged`, never past either's window size. When the old window
// holds more records to keep than N - T, reports fits = false; `merged` then
// holds no record outside its bounds but is not to be written.
MergeResult MergeFlagRecords(const ToolProfile& profile, const std::uint8_t* old, std::uint8_t* merged);

enum class LocateStatus : std::uint8_t {
    Ok,
    TooLong,  // a path would not fit its buffer: the run stops, no file touched
    NotNameable,  // the folder's name has a character the code page lacks: no path names it, no file touched
    Unreadable,   // the INI is there but would not be read: which folder it names is unknown, no file touched
};

// Fills savePath (and exePath for a checked game) from "SaveDir" of the
// game's INI section, or with the bare names when the INI file, section or
// key is missing; an INI that is there but will not be read is not missing.
// Never cuts a path: a cut path names another file.
LocateStatus LocateFiles(const GameFacts& game, char (&savePath)[kPathSize], char (&exePath)[kPathSize]);

// Reads up to `size` bytes from `offset`; fewer when the file ends first.
// -1 when the seek or a read fails, which is not the same as the file ending.
long ReadAt(int fd, long offset, std::uint8_t* buffer, std::size_t size);

// The longest file a run copies whole (the backup, the kept copy, the put-back):
// no real save comes near it, and a longer one is not held in memory whole.
constexpr long kLongestCopy = 1L << 20;

// A whole file read into a block of the platform's, which its reader frees.
struct Loaded {
    std::uint8_t* bytes;
    std::size_t size;
};

// The whole of an existing regular file of at most kLongestCopy bytes, opened
// for reading only, so a read-only backup reads too. false, with nothing
// held, when it will not open, is longer, or a read fails or ends early. The
// one test of a backup: the unlock's "is there a copy" and the restore's read.
bool ReadWhole(const char* path, Loaded* out);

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

// The first half of PublishNewFile: `size` bytes in one write to the first
// free temporary name beside `path` (created exclusively), flushed to the
// disk and closed, its name in `temp`. On false no temporary is left, unless
// the platform refused its removal too.
bool WriteTemporary(const char* path, const std::uint8_t* bytes, std::size_t size, char (&temp)[kPathSize]);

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

// The whole life of RESTORE.EXE (restore.cpp): every game of kAllGames in
// turn, its NAME.bak put back at the save's name once the player confirms,
// the save it replaces kept first as NAME.k01 ... NAME.k99.
int RunRestore();
