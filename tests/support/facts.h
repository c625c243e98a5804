// What the games and their players see, read from facts.ini: the values the
// tests hold the programs to, typed in apart from the programs' own data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "unlock.h"

using Bytes = std::vector<std::uint8_t>;

struct SkipFact {
    std::string prefix;
    bool marker;  // also '_' at byte 7 of the name field
};

struct CarryFact {
    std::string prefix;
    std::size_t row;  // the row of that name in the facts' table
};

// One program's section. Texts are in code page 932, as the program shows them.
struct ProgramFacts {
    std::string name;
    std::string caption;
    std::string title;  // the caption before " おまけ": the game's title
    std::string section;
    std::string save;
    std::string exe;  // empty: the game is not checked
    std::uint32_t offset;
    std::uint32_t records;
    RecordLayout layout;
    std::size_t recordBytes, fieldBytes;  // of the layout, from [layouts]
    Bytes setValue;
    std::vector<SkipFact> skip;  // in the order they are tested
    std::optional<CarryFact> carry;
    NameCopy nameCopy;
    std::uint32_t freshSize;  // 0: a missing save is not made
    Bytes freshLeading;
    std::string createFailed;
    std::string tableFile;           // as `table` names it, beside facts.ini
    std::vector<std::string> table;  // the game's rows in row order: line i + 1 of tableFile is row i
};

// What RESTORE.EXE shows and leaves: its [restore] section.
struct RestoreFacts {
    std::string caption;  // code page 932; a game's is its title, a space and this
    std::vector<std::pair<std::string, std::string>> texts;  // key, code page 932 text, "\n" a line break
    std::vector<std::pair<std::string, unsigned>> styles;
    std::vector<std::string> keptExtensions;  // "k01" ... in the order they are taken
};

struct Facts {
    std::vector<std::string> programs;
    std::vector<std::pair<std::string, std::string>> texts;  // key, code page 932 text
    std::vector<std::pair<std::string, unsigned>> styles;
    std::string iniFile, iniKey, iniFallback;
    std::size_t backupLargest;  // the largest save copied to NAME.bak
    std::vector<ProgramFacts> facts;  // in the order of `programs`, each whose section reads whole
    std::vector<std::pair<std::string, std::string>> unusable;  // program, what its section lacks
    RestoreFacts restore;
};

// The file the facts are read from, as a failure names it (tests/support/facts.ini).
extern const char* const kFactsFile;

// The facts, read once. What they lack fails each test that asks for it (a
// std::runtime_error naming tests/support/facts.ini, the section and the key,
// which GoogleTest reports as that test's failure); the other tests still run.
const Facts& TheFacts();

// The section of program `name`, or of the program whose profile is `profile`;
// a program the facts do not list, or whose section lacks a key, fails the test.
const ProgramFacts& FactsOf(const std::string& name);
const ProgramFacts& FactsOf(const ToolProfile& profile);

// The name of game `i` of tools/programs.txt (kAllGames' order), checked against
// [programs] names of the facts: a game they lack or list elsewhere fails the test.
const std::string& GameName(std::size_t i);

// A shared dialog text by its key ("confirm", "open", ...), and its style:
// the one listed under [styles], else the error box's.
std::string Text(const std::string& key);
unsigned StyleOf(const std::string& key);

// A restore text by its key, with %B, %K and %S filled in, and its style.
std::string RestoreText(const std::string& key, const std::string& backup = "", const std::string& kept = "",
                        const std::string& save = "");
unsigned RestoreStyleOf(const std::string& key);

// `in` converted from one iconv(3) encoding to another; false when it is not
// valid in `from` (`out` then holds what was converted before the fault).
bool Recode(const std::string& in, const char* from, const char* to, std::string* out);

// UTF-8 to code page 932, as the compiler turns the programs' literals.
std::string ToCodePage932(const std::string& utf8);
