// Whole runs of RESTORE.EXE through the scripted platform, on real files in
// a temporary folder: every dialog with caption, text and style, the exit
// code, and every file of the folder byte for byte. What the player must see
// comes from the facts' [restore], not from the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "facts.h"
#include "same_bytes.h"
#include "profiles.h"
#include "restore_folder.h"
#include "saves.h"
#include "standin.h"

namespace {

namespace fs = std::filesystem;

enum class Save {
    Unlocked,
    Missing,
    SameAsBackup,
    Folder,
    AtLimit,    // exactly the longest copy
    OverLimit,  // one byte more
    LastByte,   // the backup with its last byte changed
    Longer,     // the backup and one byte more
};
enum class Backup { Realistic, Empty, Folder, AtLimit, OverLimit, None };
enum class After {
    PutBack,    // the backup's bytes at the save's name, the save kept at the first free kept name
    Made,       // the save made from the backup, nothing kept
    KeptOnly,   // the save kept, yet still at its name as it was
    Unchanged,  // every file as it was, no kept copy
};

struct GameSetup {
    const char* program;
    Save save = Save::Unlocked;
    Backup backup = Backup::Realistic;
    int keptTaken = 0;  // kept names already taken, from the first on, by files of the player's
    bool exe = true;    // the game's executable, where the game is checked
    bool exeHeld = false;  // it will not open for writing: the game is running
    bool saveReadOnly = false;
    After after = After::Unchanged;
};

// A dialog: the game it names (null: the whole run's) and its key, in
// [restore] or, for too-long and folder, the shared [texts].
struct Shown {
    const char* program;
    const char* key;
};

struct RestoreCase {
    const char* name;
    std::vector<GameSetup> games;
    std::vector<Shown> dialogs;
    int exit;
    std::vector<int> answers = {};
    IniState ini = IniState::Found;
    const char* tooLong = nullptr;  // the game whose SaveDir is too long
};

// The names of the kept series, from the facts.
int KeptCount() { return static_cast<int>(TheFacts().restore.keptExtensions.size()); }

const RestoreCase kCases[] = {
    // One game, the way back as it is meant.
    {"save and backup: put back, the save kept", {{.program = "PLORIXCG", .after = After::PutBack}},
     {{"PLORIXCG", "confirm"}, {"PLORIXCG", "done"}}, 0},
    {"backup only: the save made from it", {{.program = "RAGO2CG", .save = Save::Missing, .after = After::Made}},
     {{"RAGO2CG", "confirm-missing"}, {"RAGO2CG", "done-missing"}}, 0},
    {"identical: nothing to put back", {{.program = "NUBICG", .save = Save::SameAsBackup}},
     {{"NUBICG", "same"}}, 0},
    {"a 0-byte backup is put back as it is", {{.program = "YELDCG", .backup = Backup::Empty, .after = After::PutBack}},
     {{"YELDCG", "confirm"}, {"YELDCG", "done"}}, 0},
    {"the first kept names taken: the next free one", {{.program = "PLORIXCG", .keptTaken = 3, .after = After::PutBack}},
     {{"PLORIXCG", "confirm"}, {"PLORIXCG", "done"}}, 0},

    // What stops one game.
    {"the backup a folder", {{.program = "PLORIXCG", .backup = Backup::Folder}}, {{"PLORIXCG", "backup"}}, 1},
    {"the backup over the limit", {{.program = "RAGOCG", .backup = Backup::OverLimit}}, {{"RAGOCG", "backup"}}, 1},
    {"the save over the limit: not kept, nothing put back", {{.program = "NUBICG", .save = Save::OverLimit}},
     {{"NUBICG", "not-kept"}}, 1},
    {"the save a folder: not kept", {{.program = "YELDCG", .save = Save::Folder}}, {{"YELDCG", "not-kept"}}, 1},
    {"every kept name taken", {{.program = "PLORIXCG", .keptTaken = KeptCount()}}, {{"PLORIXCG", "not-kept"}}, 1},
    {"a read-only save: kept, not replaced", {{.program = "PLORIXCG", .saveReadOnly = true, .after = After::KeptOnly}},
     {{"PLORIXCG", "confirm"}, {"PLORIXCG", "not-put-back"}}, 1},
    {"the game's executable missing", {{.program = "RAGOCG", .exe = false}}, {{"RAGOCG", "folder"}}, 1},
    {"the game running", {{.program = "RAGO2CG", .save = Save::Missing, .exeHeld = true}}, {{"RAGO2CG", "folder"}}, 1},
    {"the path too long", {{.program = "PLORIXCG"}}, {{"PLORIXCG", "too-long"}}, 1, {}, IniState::Found, "PLORIXCG"},
    {"cancel touches nothing", {{.program = "PLORIXCG"}}, {{"PLORIXCG", "confirm"}}, 1, {2}},

    // Each limit from both sides.
    {"save and backup of exactly the longest copy: put back",
     {{.program = "NUBICG", .save = Save::AtLimit, .backup = Backup::AtLimit, .after = After::PutBack}},
     {{"NUBICG", "confirm"}, {"NUBICG", "done"}}, 0},
    {"the last kept name, every one before it taken", {{.program = "YELDCG", .keptTaken = KeptCount() - 1, .after = After::PutBack}},
     {{"YELDCG", "confirm"}, {"YELDCG", "done"}}, 0},
    {"a save unlike the backup in its last byte alone is offered",
     {{.program = "PLORIXCG", .save = Save::LastByte, .after = After::PutBack}},
     {{"PLORIXCG", "confirm"}, {"PLORIXCG", "done"}}, 0},
    {"a save of the backup's bytes and one more is offered",
     {{.program = "RAGOCG", .save = Save::Longer, .after = After::PutBack}}, {{"RAGOCG", "confirm"}, {"RAGOCG", "done"}}, 0},

    // The exit code over mixes of outcomes: 1 when offers were made and none taken, whatever the others gave.
    {"same, and an offer cancelled", {{.program = "PLORIXCG", .save = Save::SameAsBackup}, {.program = "YELDCG"}},
     {{"PLORIXCG", "same"}, {"YELDCG", "confirm"}}, 1, {1, 2}},
    {"same twice", {{.program = "PLORIXCG", .save = Save::SameAsBackup}, {.program = "NUBICG", .save = Save::SameAsBackup}},
     {{"PLORIXCG", "same"}, {"NUBICG", "same"}}, 0},
    {"same, and no backup", {{.program = "YELDCG", .save = Save::SameAsBackup}, {.program = "RAGOCG", .backup = Backup::None}},
     {{"YELDCG", "same"}}, 0},
    {"put back, and no backup", {{.program = "PLORIXCG", .backup = Backup::None}, {.program = "NUBICG", .after = After::PutBack}},
     {{"NUBICG", "confirm"}, {"NUBICG", "done"}}, 0},
    {"an offer cancelled, and no backup", {{.program = "PLORIXCG"}, {.program = "YELDCG", .backup = Backup::None}},
     {{"PLORIXCG", "confirm"}}, 1, {2}},
    {"same, and a failure", {{.program = "PLORIXCG", .save = Save::SameAsBackup}, {.program = "YELDCG", .backup = Backup::Folder}},
     {{"PLORIXCG", "same"}, {"YELDCG", "backup"}}, 1},
    {"a failure, and an offer cancelled", {{.program = "NUBICG", .backup = Backup::Folder}, {.program = "RAGOCG"}},
     {{"NUBICG", "backup"}, {"RAGOCG", "confirm"}}, 1, {1, 2}},
    {"same, no backup, and an offer to make the save cancelled",
     {{.program = "PLORIXCG", .save = Save::SameAsBackup}, {.program = "YELDCG", .backup = Backup::None},
      {.program = "RAGO2CG", .save = Save::Missing}},
     {{"PLORIXCG", "same"}, {"RAGO2CG", "confirm-missing"}}, 1, {1, 2}},
    {"same twice, and an offer cancelled",
     {{.program = "PLORIXCG", .save = Save::SameAsBackup}, {.program = "YELDCG"}, {.program = "NUBICG", .save = Save::SameAsBackup}},
     {{"PLORIXCG", "same"}, {"YELDCG", "confirm"}, {"NUBICG", "same"}}, 1, {1, 2}},
    {"put back, same, and an offer cancelled",
     {{.program = "PLORIXCG", .after = After::PutBack}, {.program = "YELDCG", .save = Save::SameAsBackup}, {.program = "NUBICG"}},
     {{"PLORIXCG", "confirm"}, {"PLORIXCG", "done"}, {"YELDCG", "same"}, {"NUBICG", "confirm"}}, 0, {1, 1, 1, 2}},
    {"two offers cancelled, one taken",
     {{.program = "PLORIXCG"}, {.program = "YELDCG"}, {.program = "RAGOCG", .after = After::PutBack}},
     {{"PLORIXCG", "confirm"}, {"YELDCG", "confirm"}, {"RAGOCG", "confirm"}, {"RAGOCG", "done"}}, 0, {2, 2}},
    {"put back, an offer cancelled, and a failure after the offer",
     {{.program = "PLORIXCG", .after = After::PutBack}, {.program = "YELDCG"},
      {.program = "NUBICG", .saveReadOnly = true, .after = After::KeptOnly}},
     {{"PLORIXCG", "confirm"}, {"PLORIXCG", "done"}, {"YELDCG", "confirm"}, {"NUBICG", "confirm"}, {"NUBICG", "not-put-back"}},
     1, {1, 1, 2}},

    // The whole run.
    {"no backup anywhere", {{.program = "PLORIXCG", .backup = Backup::None}}, {{nullptr, "no-backup"}}, 1},
    {"an unreadable INI: one dialog, no file touched", {{.program = "PLORIXCG"}}, {{nullptr, "ini"}}, 1, {},
     IniState::Unreadable},
    {"a folder no path can name holds no backup", {{.program = "PLORIXCG"}}, {{nullptr, "no-backup"}}, 1, {},
     IniState::NotNameable},
    {"several games, in the order of the list",
     {{.program = "RAGO2CG", .save = Save::Missing, .after = After::Made}, {.program = "NUBICG", .save = Save::SameAsBackup},
      {.program = "PLORIXCG", .after = After::PutBack}},
     {{"PLORIXCG", "confirm"}, {"PLORIXCG", "done"}, {"NUBICG", "same"}, {"RAGO2CG", "confirm-missing"},
      {"RAGO2CG", "done-missing"}},
     0},
    {"one offer cancelled, another taken", {{.program = "PLORIXCG"}, {.program = "YELDCG", .after = After::PutBack}},
     {{"PLORIXCG", "confirm"}, {"YELDCG", "confirm"}, {"YELDCG", "done"}}, 0, {2, 1}},
    {"every offer cancelled", {{.program = "PLORIXCG"}, {.program = "RAGOCG", .save = Save::Missing}},
     {{"PLORIXCG", "confirm"}, {"RAGOCG", "confirm-missing"}}, 1, {2, 2}},
    {"one fails, the next is still put back",
     {{.program = "YELDCG", .backup = Backup::Folder}, {.program = "RAGOCG", .after = After::PutBack}},
     {{"YELDCG", "backup"}, {"RAGOCG", "confirm"}, {"RAGOCG", "done"}}, 1},
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class RestoreRow : public RestoreFolderTest, public ::testing::WithParamInterface<RestoreCase> {
protected:
    const GameSetup* SetupOf(const std::string& program) const {
        for (const GameSetup& g : GetParam().games) {
            if (program == g.program) return &g;
        }
        return nullptr;
    }
};

TEST_P(RestoreRow, DialogsExitAndFiles) {
    const RestoreCase& c = GetParam();
    const std::size_t limit = TheFacts().backupLargest;
    std::map<std::string, std::optional<Bytes>> saveBefore, backupBefore;
    ASSERT_NO_FATAL_FAILURE(EmptyFolder());
    for (const GameSetup& g : c.games) {
        const ToolProfile& p = *FindProfile(g.program);
        const Bytes realistic = StartingSave(p, SaveState::Realistic);
        std::optional<Bytes> backup;
        switch (g.backup) {
            case Backup::Realistic: backup = realistic; break;
            case Backup::Empty: backup = Bytes{}; break;
            case Backup::AtLimit: backup = Bytes(limit, 'x'); break;
            case Backup::OverLimit: backup = Bytes(limit + 1, 'x'); break;
            case Backup::Folder: fs::create_directory(BackupPath(g.program)); break;
            case Backup::None: break;
        }
        std::optional<Bytes> save;
        switch (g.save) {
            case Save::Unlocked: save = AfterRun(p, realistic); break;
            case Save::SameAsBackup: save = backup; break;
            case Save::AtLimit: save = Bytes(limit, 's'); break;
            case Save::OverLimit: save = Bytes(limit + 1, 's'); break;
            case Save::LastByte: save = backup; save->back() ^= 0x01; break;
            case Save::Longer: save = backup; save->push_back(0); break;
            case Save::Folder: fs::create_directory(SavePath(g.program)); break;
            case Save::Missing: break;
        }
        if (backup) {
            ASSERT_TRUE(WriteFileBytes(BackupPath(g.program), *backup));
        }
        if (save) {
            ASSERT_TRUE(WriteFileBytes(SavePath(g.program), *save));
        }
        for (int n = 0; n < g.keptTaken; ++n) {
            ASSERT_TRUE(WriteFileBytes(KeptPath(g.program, n), Taken(n)));
        }
        const std::string exe = FactsOf(g.program).exe;
        if (!exe.empty() && g.exe) {
            ASSERT_TRUE(WriteFileBytes(Folder() + exe, {'M', 'Z'}));
        }
        saveBefore[g.program] = save;
        backupBefore[g.program] = backup;
    }
    Script();
    standin::AnswerDialogs(c.answers);
    standin::SetIniValue("C:\\saves", c.ini);
    if (c.tooLong) standin::SetIniValueOf(FactsOf(c.tooLong).section, "C:\\" + std::string(300, 'x'));
    for (const GameSetup& g : c.games) {
        if (g.saveReadOnly) standin::DenyWrite(SavePath(g.program));
        if (g.exeHeld) standin::DenyWrite(Folder() + FactsOf(g.program).exe);
    }

    EXPECT_EQ(RunRestore(), c.exit) << standin::DescribeDialogs();

    const auto& seen = standin::Dialogs();
    EXPECT_EQ(seen.size(), c.dialogs.size()) << standin::DescribeDialogs();
    for (std::size_t i = 0; i < seen.size() && i < c.dialogs.size(); ++i) {
        const Shown& want = c.dialogs[i];
        const GameSetup* g = want.program ? SetupOf(want.program) : nullptr;
        SCOPED_TRACE("dialog " + std::to_string(i) + ": " + want.key);
        EXPECT_TRUE(SameText(Caption(want.program), seen[i].caption));
        EXPECT_TRUE(SameText(DialogText(want.program, want.key, g ? g->keptTaken : 0), seen[i].text));
        EXPECT_EQ(seen[i].style, DialogStyle(want.key));
    }
    EXPECT_EQ(standin::OpenHandles(), 0);
    EXPECT_EQ(standin::LiveAllocations(), 0);
    EXPECT_EQ(standin::DialogsBeforeStart(), 0) << "the DLL search was not narrowed before the first dialog";
    if (c.ini == IniState::Unreadable) {
        EXPECT_TRUE(standin::Calls().empty()) << "a file call after an unreadable INI";
    }

    // Every game's files, byte for byte; the games not set up have none.
    for (std::size_t i = 0; i < kAllGameCount; ++i) {
        const std::string program = GameName(i);
        const GameSetup* g = SetupOf(program);
        SCOPED_TRACE(program);
        if (!g) {
            EXPECT_TRUE(FilesOf(program).empty()) << "a file made for a game with no backup";
            continue;
        }
        if (g->save == Save::Folder || g->backup == Backup::Folder) continue;  // a folder stays one
        const std::optional<Bytes>& save = saveBefore[program];
        const std::optional<Bytes>& backup = backupBefore[program];
        std::map<std::string, Bytes> want;
        if (backup) want[BackupPath(program)] = *backup;
        if (save) want[SavePath(program)] = *save;
        for (int n = 0; n < g->keptTaken; ++n) want[KeptPath(program, n)] = Taken(n);
        if (g->after == After::PutBack || g->after == After::Made) want[SavePath(program)] = *backup;
        if (g->after == After::PutBack || g->after == After::KeptOnly) want[KeptPath(program, g->keptTaken)] = *save;
        if (!FactsOf(program).exe.empty() && g->exe) want[Folder() + FactsOf(program).exe] = {'M', 'Z'};
        EXPECT_TRUE(SameFiles(want, FilesOf(program))) << "the files of the folder";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreRow, ::testing::ValuesIn(kCases), CaseName<RestoreCase>);

// Another program at work beside the restore of one game's save (a second
// restore, an unlocker, the game), at one moment of the run, done by the
// stand-in; every file of the game's compared afterwards.
// What a name holds: the save as laid out, the backup's bytes, another program's, a file of
// another run's, a dangling link.
enum class Held { Save, Backup, Other, Taken, Link };
enum class Moment {
    Start,        // before the run
    Question,     // while the offer is open
    AfterKeep,    // the kept copy made, the put-back not begun
    BeforeCheck,  // the put-back flushed, the save not yet read once more
    AtReplace,    // just before the replace
};

struct Other {
    std::optional<Held> save = {};  // what it writes at the save's name, in place
    int kept = -1;                  // the kept name it makes (from 0), holding `keptHolds`
    Held keptHolds = Held::Save;
    bool holdOpen = false;          // then holds the save open, as a program at its closing dialog does
};

struct ShownKept {
    const char* key;
    int kept;  // the kept name the text gives, from 0
};

struct BesideCase {
    const char* name;
    Moment moment;
    Other other;
    std::vector<ShownKept> dialogs;
    int exit;
    Held save;               // what the save's name holds afterwards
    std::vector<Held> kept;  // what the kept names hold afterwards, from the first on
};

const BesideCase kBesideCases[] = {
    // While the offer is open: the save read again once it is taken.
    {"the save rewritten at the question: the new bytes kept", Moment::Question, {.save = Held::Other},
     {{"confirm", 0}, {"done", 0}}, 0, Held::Backup, {Held::Other}},
    {"the save put back meanwhile: the same, nothing kept", Moment::Question, {.save = Held::Backup},
     {{"confirm", 0}, {"same", 0}}, 0, Held::Backup, {}},
    {"the offered name taken at the question: the next one kept and named", Moment::Question,
     {.kept = 0, .keptHolds = Held::Taken}, {{"confirm", 0}, {"done", 1}}, 0, Held::Backup, {Held::Taken, Held::Save}},
    {"a second restore to its end at the question: the same, no needless copy", Moment::Question,
     {.save = Held::Backup, .kept = 0}, {{"confirm", 0}, {"same", 0}}, 0, Held::Backup, {Held::Save}},
    {"a dangling link at the first kept name: passed over by the offer and the keep", Moment::Start,
     {.kept = 0, .keptHolds = Held::Link}, {{"confirm", 1}, {"done", 1}}, 0, Held::Backup, {Held::Link, Held::Save}},

    // Between the keep and the replace: a save that changed is not replaced.
    {"the save rewritten after the keep", Moment::AfterKeep, {.save = Held::Other}, {{"confirm", 0}, {"rewritten", 0}}, 1,
     Held::Other, {Held::Save}},
    {"a second restore to its end after the keep, its copy at the next name", Moment::AfterKeep,
     {.save = Held::Backup, .kept = 1}, {{"confirm", 0}, {"rewritten", 0}}, 1, Held::Backup, {Held::Save, Held::Save}},
    {"the save rewritten once the put-back is flushed", Moment::BeforeCheck, {.save = Held::Other},
     {{"confirm", 0}, {"rewritten", 0}}, 1, Held::Other, {Held::Save}},
    {"the save rewritten and held open at the replace", Moment::AtReplace, {.save = Held::Other, .holdOpen = true},
     {{"confirm", 0}, {"rewritten", 0}}, 1, Held::Other, {Held::Save}},
    {"the save held open unchanged at the replace: also kept", Moment::AtReplace, {.save = Held::Save, .holdOpen = true},
     {{"confirm", 0}, {"not-put-back", 0}}, 1, Held::Save, {Held::Save}},
};

void PrintTo(const BesideCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class RestoreBeside : public RestoreFolderTest, public ::testing::WithParamInterface<BesideCase> {};

TEST_P(RestoreBeside, DialogsExitAndFiles) {
    const BesideCase& c = GetParam();
    const char* program = "PLORIXCG";  // no game check: the moments below are its calls
    const ToolProfile& p = *FindProfile(program);
    const Bytes backup = StartingSave(p, SaveState::Realistic);
    const Bytes save = *AfterRun(p, backup);
    const std::string otherText = "another program's save";
    const std::map<Held, Bytes> bytesOf = {
        {Held::Save, save}, {Held::Backup, backup}, {Held::Other, Bytes(otherText.begin(), otherText.end())}, {Held::Taken, Taken(0)}};
    ASSERT_NO_FATAL_FAILURE(EmptyFolder());
    ASSERT_TRUE(WriteFileBytes(BackupPath(program), backup));
    ASSERT_TRUE(WriteFileBytes(SavePath(program), save));
    Script();

    const Other& o = c.other;
    const auto at = [&](const std::string& path, const Bytes& bytes, bool hold) {
        switch (c.moment) {
            case Moment::Start: ASSERT_TRUE(WriteFileBytes(path, bytes)); break;
            case Moment::Question: standin::AtDialog(1, path, bytes, hold); break;
            case Moment::AfterKeep: standin::BeforeCall("create", 2, path, bytes, hold); break;
            case Moment::BeforeCheck: standin::BeforeCall("open-read", 4, path, bytes, hold); break;
            case Moment::AtReplace: standin::BeforeCall("replace", 1, path, bytes, hold); break;
        }
    };
    if (o.kept >= 0 && o.keptHolds == Held::Link) {
        fs::create_symlink("nowhere", KeptPath(program, o.kept));
    } else if (o.kept >= 0) {
        at(KeptPath(program, o.kept), bytesOf.at(o.keptHolds), false);
    }
    if (o.save) at(SavePath(program), bytesOf.at(*o.save), o.holdOpen);

    EXPECT_EQ(RunRestore(), c.exit) << standin::DescribeDialogs();

    const auto& seen = standin::Dialogs();
    EXPECT_EQ(seen.size(), c.dialogs.size()) << standin::DescribeDialogs();
    for (std::size_t i = 0; i < seen.size() && i < c.dialogs.size(); ++i) {
        SCOPED_TRACE("dialog " + std::to_string(i) + ": " + c.dialogs[i].key);
        EXPECT_EQ(seen[i].caption, Caption(program));
        EXPECT_EQ(seen[i].text, DialogText(program, c.dialogs[i].key, c.dialogs[i].kept));
        EXPECT_EQ(seen[i].style, DialogStyle(c.dialogs[i].key));
    }
    EXPECT_EQ(standin::OpenHandles(), 0);
    EXPECT_EQ(standin::LiveAllocations(), 0);

    std::map<std::string, Bytes> want = {{BackupPath(program), backup}, {SavePath(program), bytesOf.at(c.save)}};
    for (std::size_t n = 0; n < c.kept.size(); ++n) {
        const std::string kept = KeptPath(program, static_cast<int>(n));
        if (c.kept[n] == Held::Link) {
            EXPECT_TRUE(fs::is_symlink(kept)) << "the link at " << kept << " is gone";
        } else {
            want[kept] = bytesOf.at(c.kept[n]);
        }
    }
    EXPECT_EQ(FilesOf(program), want) << "the files of the folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreBeside, ::testing::ValuesIn(kBesideCases), CaseName<BesideCase>);

// The games the restore goes through are the unlockers' games, in their order, each as its profile holds it.
TEST(RestoreGames, TheProfilesGamesInOrder) {
    ASSERT_EQ(kAllGameCount, kAllProfileCount);
    for (std::size_t i = 0; i < kAllGameCount; ++i) {
        const GameFacts& game = *kAllGames[i];
        const GameFacts& held = kAllProfiles[i].profile->game;
        SCOPED_TRACE(kAllProfiles[i].name);
        EXPECT_STREQ(game.title, held.title);
        EXPECT_STREQ(game.iniSection, held.iniSection);
        EXPECT_STREQ(game.saveFileName, held.saveFileName);
        EXPECT_EQ(game.gameCheck.exeName ? std::string(game.gameCheck.exeName) : "",
                  held.gameCheck.exeName ? std::string(held.gameCheck.exeName) : "");
    }
}

}  // namespace
