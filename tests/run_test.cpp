// Whole runs through the scripted platform, on real files in a temporary folder:
// the dialogs with caption, text and style, the exit code and the file's bytes.
// What the player must see comes from the games' facts, not from the profiles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "case_name.h"
#include "facts.h"
#include "profiles.h"
#include "save_folder.h"
#include "saves.h"
#include "standin.h"
#include "temp_folder.h"
#include "same_bytes.h"

namespace {

namespace fs = std::filesystem;

// Dialogs by their key in the facts' [texts]; this one is the program's own create-failure text.
constexpr char kCreateFailed[] = "create_failed";

// Names the place a row's save file is put, which Run::Folder turns into a real folder. The place
// is chosen apart from the INI value, so a row can have the value point somewhere the save is not:
// the 248-byte SaveDir row leaves its save in the default folder and expects it unchanged.
enum class Where { Saves, CurrentDir, DriveRoot, LongDir, BelowCurrentDir, Nowhere };
// State of the game's executable beside the save. It matters only to a program whose facts name an
// executable; for the others no such file is laid out.
enum class Exe { Present, Absent, ReadOnly };
// What the save must be after the run: the starting bytes merged, the starting bytes as they were,
// no file at all, or a newly made save merged. FreshMerged is separate from Merged because its
// expected bytes start from FreshSave, there being no earlier file to merge into.
enum class Outcome { Merged, Unchanged, Absent, FreshMerged };

// One run: what is laid out, what the platform is told to do, and what must come of it. The rows
// use designated initializers, which C++ accepts only in declaration order, so moving a field here
// breaks the rows that name it out of turn.
struct RunCase {
    const char* name;
    // The key for both FindProfile, which gives the profile to run, and FactsOf, which gives the
    // expected caption, file names and texts.
    const char* program;
    std::optional<std::string> saveDir;  // the INI value; none: the lookup yields its fallback
    Where saveAt = Where::Saves;         // BelowCurrentDir: the folder `saveDir` names below the current one
    // The save's bytes before the run, by kind. With Absent no file is written, so the outcome of
    // such a row has to be Absent or FreshMerged; the other two outcomes compare against bytes
    // that were on disk.
    SaveState content = SaveState::Realistic;
    // Keys of the expected dialogs in the order they appear. The list is complete: one dialog more
    // or less fails the row.
    std::vector<const char*> dialogs;
    // This default and the next describe a run that fails and leaves the save alone. A row such as
    // "open fails" therefore gives only its dialogs and the failing call, while a row that
    // succeeds has to state both exit 0 and its outcome.
    int exit = 1;
    Outcome outcome = Outcome::Unchanged;
    // Replies handed to the dialogs in turn. Only the cancel row fills this, with 2; the other
    // rows pass an empty list and still expect the run to go on past the confirmation.
    std::vector<int> answers = {};
    const char* failCall = nullptr;  // the platform operation to fail, and which of its calls
    // Counted from 1 within a single run. Several operations happen more than once: failing seek 1
    // ends in the "read" dialog, while failing seek 3 ends in the "write" dialog, so a new call of
    // the same kind in the engine shifts these numbers.
    int occurrence = 1;
    // Fail makes the call fail outright, Short makes it transfer less than asked. The difference
    // shows in the expectations: a short read is continued and the run still merges, a short write
    // is put back and reported.
    standin::Fault fault = standin::Fault::Fail;
    bool saveReadOnly = false;
    Exe exe = Exe::Present;
    // NotNameable: the value has a character the code page lacks, `saveDir` is its look-alike;
    // Unreadable: the INI is there but would not be read, `saveDir` is the folder it names.
    IniState ini = IniState::Found;
};

// This string and the next must stay above kCases. They are built at program start in order of
// definition, and the table copies them while it is being built itself; placed below, they would
// be read before they exist.
const std::string kLongDir(244, 'd');  // "C:\" and 244 bytes: 247, the longest that fits
const std::string kSaves = "C:\\saves";

// Programs that check for their game end differently from the others when the folder is of no use:
// RAGOCG and RAGO2CG rows expect "folder", since the executable is looked for first, where
// PLORIXCG, NUBICG and YELDCG rows expect "open". Pick the program of a new row with that in mind.
const RunCase kCases[] = {
    // Where the save file is looked for.
    {.name = "SaveDir names the folder", .program = "PLORIXCG", .saveDir = kSaves,
     .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "no INI value: the current folder", .program = "PLORIXCG", .saveDir = std::nullopt,
     .saveAt = Where::CurrentDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "a value reading 'no data' is no value", .program = "YELDCG", .saveDir = "no data",
     .saveAt = Where::CurrentDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "'NO DATA' is a folder of that name", .program = "NUBICG", .saveDir = "NO DATA",
     .saveAt = Where::BelowCurrentDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "'No Data' is a folder of that name", .program = "RAGO2CG", .saveDir = "No Data",
     .saveAt = Where::BelowCurrentDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "'no data2' is a folder of that name", .program = "PLORIXCG", .saveDir = "no data2",
     .saveAt = Where::BelowCurrentDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "'no dataX\\sub' is a folder of that name", .program = "RAGOCG", .saveDir = "no dataX\\sub",
     .saveAt = Where::BelowCurrentDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    // A folder no path can name is as good as missing, and its look-alike is never touched.
    {.name = "a name the code page cannot write: as a missing folder", .program = "NUBICG", .saveDir = kSaves,
     .dialogs = {"confirm", "open"}, .ini = IniState::NotNameable},
    {.name = "a name the code page cannot write, game checked", .program = "RAGOCG", .saveDir = kSaves,
     .dialogs = {"confirm", "folder"}, .ini = IniState::NotNameable},
    {.name = "a name the code page cannot write: no save made", .program = "RAGO2CG", .saveDir = kSaves,
     .content = SaveState::Absent, .dialogs = {"confirm", "folder"}, .outcome = Outcome::Absent, .ini = IniState::NotNameable},
    // An INI that would not be read names no folder: never the current one, where a save may lie too.
    {.name = "an unreadable INI: as a missing folder", .program = "PLORIXCG", .saveDir = kSaves,
     .dialogs = {"confirm", "open"}, .ini = IniState::Unreadable},
    {.name = "an unreadable INI, game checked", .program = "RAGOCG", .saveDir = kSaves,
     .dialogs = {"confirm", "folder"}, .ini = IniState::Unreadable},
    {.name = "an unreadable INI: no save made", .program = "RAGO2CG", .saveDir = kSaves,
     .content = SaveState::Absent, .dialogs = {"confirm", "folder"}, .outcome = Outcome::Absent,
     .ini = IniState::Unreadable},
    {.name = "an unreadable INI: the current folder's save untouched", .program = "YELDCG", .saveDir = std::nullopt,
     .saveAt = Where::CurrentDir, .dialogs = {"confirm", "open"}, .ini = IniState::Unreadable},
    {.name = "trailing backslash doubles the separator", .program = "NUBICG", .saveDir = "C:\\saves\\",
     .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "empty value: root of the current drive", .program = "PLORIXCG", .saveDir = "",
     .saveAt = Where::DriveRoot, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "247-byte SaveDir still fits", .program = "PLORIXCG", .saveDir = "C:\\" + kLongDir,
     .saveAt = Where::LongDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "248-byte SaveDir is refused", .program = "PLORIXCG", .saveDir = "C:\\" + kLongDir + "e",
     .dialogs = {"confirm", "too-long"}},
    {.name = "a value the lookup cut is refused", .program = "RAGO2CG", .saveDir = "C:\\" + std::string(300, 'x'),
     .dialogs = {"confirm", "too-long"}},
    {.name = "247 bytes fit with the executable's name too", .program = "RAGOCG", .saveDir = "C:\\" + kLongDir,
     .saveAt = Where::LongDir, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},

    // The confirmation and the save file's own state.
    {.name = "cancel touches nothing", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm"},
     .answers = {2}},
    {.name = "folder without the save", .program = "PLORIXCG", .saveDir = kSaves, .saveAt = Where::Nowhere,
     .content = SaveState::Absent, .dialogs = {"confirm", "open"}, .outcome = Outcome::Absent},
    {.name = "read-only save is not opened", .program = "YELDCG", .saveDir = kSaves, .dialogs = {"confirm", "open"},
     .saveReadOnly = true},
    {.name = "short save grows to the window's end", .program = "NUBICG", .saveDir = kSaves,
     .content = SaveState::Short, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "save shorter than the window's offset", .program = "PLORIXCG", .saveDir = kSaves,
     .content = SaveState::ShorterThanOffset, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "more flags to keep than free rows: nothing written", .program = "PLORIXCG", .saveDir = kSaves,
     .content = SaveState::TooManyToKeep, .dialogs = {"confirm", "no-room"}},

    // Every platform call that can fail, and what the player is told.
    {.name = "first buffer not available", .program = "PLORIXCG", .saveDir = kSaves,
     .dialogs = {"confirm", "no-work-area"}, .failCall = "alloc", .occurrence = 1},
    {.name = "second buffer not available", .program = "PLORIXCG", .saveDir = kSaves,
     .dialogs = {"confirm", "no-work-area"}, .failCall = "alloc", .occurrence = 2},
    {.name = "open fails", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "open"},
     .failCall = "open"},
    {.name = "length unknown", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "read"},
     .failCall = "length"},
    {.name = "seek before the read fails", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "read"},
     .failCall = "seek", .occurrence = 1},
    {.name = "read fails", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "read"},
     .failCall = "read"},
    {.name = "a short read is read on", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "done"},
     .exit = 0, .outcome = Outcome::Merged, .failCall = "read", .fault = standin::Fault::Short},
    {.name = "seek before the write fails", .program = "PLORIXCG", .saveDir = kSaves,
     .dialogs = {"confirm", "write"}, .failCall = "seek", .occurrence = 3},
    {.name = "write fails", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "write"},
     .failCall = "write", .occurrence = 2},
    {.name = "window not flushed to the disk: put back", .program = "PLORIXCG", .saveDir = kSaves,
     .dialogs = {"confirm", "write"}, .failCall = "commit", .occurrence = 2},
    {.name = "short write is put back", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "write"},
     .failCall = "write", .occurrence = 2, .fault = standin::Fault::Short},
    {.name = "short write on a short save: length put back", .program = "PLORIXCG", .saveDir = kSaves,
     .content = SaveState::Short, .dialogs = {"confirm", "write"}, .failCall = "write", .occurrence = 2,
     .fault = standin::Fault::Short},
    {.name = "close fails after the report", .program = "PLORIXCG", .saveDir = kSaves, .dialogs = {"confirm", "done"},
     .exit = 0, .outcome = Outcome::Merged, .failCall = "close", .occurrence = 2},

    // The game check and the fresh save file.
    {.name = "checked game, existing save", .program = "RAGO2CG", .saveDir = kSaves, .dialogs = {"confirm", "done"},
     .exit = 0, .outcome = Outcome::Merged},
    {.name = "missing executable", .program = "RAGO2CG", .saveDir = kSaves, .content = SaveState::Absent,
     .dialogs = {"confirm", "folder"}, .outcome = Outcome::Absent, .exe = Exe::Absent},
    {.name = "read-only executable: save neither made nor opened", .program = "RAGOCG", .saveDir = kSaves,
     .dialogs = {"confirm", "folder"}, .exe = Exe::ReadOnly},
    {.name = "missing save made from the template and merged", .program = "RAGOCG", .saveDir = kSaves,
     .content = SaveState::Absent, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::FreshMerged},
    {.name = "missing save made in the current folder", .program = "RAGO2CG", .saveDir = std::nullopt,
     .saveAt = Where::CurrentDir, .content = SaveState::Absent, .dialogs = {"confirm", "done"}, .exit = 0,
     .outcome = Outcome::FreshMerged},
    {.name = "short existing save is not rebuilt", .program = "RAGO2CG", .saveDir = kSaves,
     .content = SaveState::Short, .dialogs = {"confirm", "done"}, .exit = 0, .outcome = Outcome::Merged},
    {.name = "read-only existing save is left alone", .program = "RAGOCG", .saveDir = kSaves,
     .dialogs = {"confirm", kCreateFailed, "open"}, .saveReadOnly = true},
    {.name = "save cannot be made", .program = "RAGOCG", .saveDir = kSaves, .content = SaveState::Absent,
     .dialogs = {"confirm", kCreateFailed, "open"}, .outcome = Outcome::Absent, .failCall = "create"},
    {.name = "disk full while making the save: no partial file", .program = "RAGO2CG", .saveDir = kSaves,
     .content = SaveState::Absent, .dialogs = {"confirm", kCreateFailed, "open"}, .outcome = Outcome::Absent,
     .failCall = "write", .fault = standin::Fault::Short},
    {.name = "fresh save not flushed to the disk", .program = "RAGOCG", .saveDir = kSaves,
     .content = SaveState::Absent, .dialogs = {"confirm", kCreateFailed, "open"}, .outcome = Outcome::Absent,
     .failCall = "commit"},
    {.name = "fresh save fails at its close", .program = "RAGOCG", .saveDir = kSaves, .content = SaveState::Absent,
     .dialogs = {"confirm", kCreateFailed, "open"}, .outcome = Outcome::Absent, .failCall = "close"},
};

// A failing row is named by its name, not by the bytes of its struct.
void PrintTo(const RunCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// Maps a row's Where to a real folder under the temporary one. Drive C: is played by top_/c and
// the current folder by top_/c/cwd, the same pair the row test hands to standin::Reset; the two
// have to agree or the run looks in other folders than the test does.
class Run : public TempFolderTest {
protected:
    // `dir`: the INI value, for a folder below the current one.
    std::string Folder(Where where, const std::optional<std::string>& dir = std::nullopt) const {
        switch (where) {
            case Where::Saves: return top_ + "/c/saves";
            case Where::CurrentDir: return top_ + "/c/cwd";
            case Where::DriveRoot: return top_ + "/c";
            case Where::LongDir: return top_ + "/c/" + kLongDir;
            // The braces are needed: `below` is initialized here, and without its own scope the
            // jump to the next case label would skip that initialization, which does not compile.
            case Where::BelowCurrentDir: {
                std::string below = dir.value_or("");
                // The INI value uses Windows separators, the host path forward slashes. "no
                // dataX\sub" becomes top_/c/cwd/no dataX/sub, two nested folders instead of one
                // with a backslash in its name.
                std::replace(below.begin(), below.end(), '\\', '/');
                return top_ + "/c/cwd/" + below;
            }
            // Nowhere leaves the switch and takes the saves folder below. The test still needs a
            // path there, to check after the run that no save has appeared.
            case Where::Nowhere: break;
        }
        return top_ + "/c/saves";
    }
};

// Adds the row parameter to the fixture. Run itself stays without one, so the tests further down
// can use it with TEST_F.
class RunRow : public Run, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunRow, DialogsExitAndFile) {
    const RunCase& c = GetParam();
    ASSERT_NE(FindProfile(c.program), nullptr) << c.program;
    const ToolProfile& p = *FindProfile(c.program);
    const ProgramFacts& facts = FactsOf(c.program);
    for (Where w : {Where::Saves, Where::CurrentDir, Where::LongDir}) fs::create_directories(Folder(w));

    const std::string folder = Folder(c.saveAt, c.saveDir);
    fs::create_directories(folder);
    const std::string save = folder + "/" + facts.save;
    const Bytes before = StartingSave(p, c.content);
    if (c.content != SaveState::Absent) {
        ASSERT_TRUE(WriteFileBytes(save, before));
    }
    const std::string exe = facts.exe.empty() ? "" : folder + "/" + facts.exe;
    if (!exe.empty() && c.exe != Exe::Absent) {
        ASSERT_TRUE(WriteFileBytes(exe, {'M', 'Z'}));
    }

    standin::Reset(top_ + "/c", top_ + "/c/cwd");
    standin::AnswerDialogs(c.answers);
    standin::SetIniValue(c.saveDir, c.ini);
    if (c.failCall) standin::FailCall(c.failCall, c.occurrence, c.fault);
    if (c.saveReadOnly) standin::DenyWrite(save);
    if (c.exe == Exe::ReadOnly) standin::DenyWrite(exe);

    EXPECT_EQ(RunUnlock(p), c.exit);

    const auto& seen = standin::Dialogs();
    EXPECT_EQ(seen.size(), c.dialogs.size()) << standin::DescribeDialogs();
    for (std::size_t i = 0; i < seen.size() && i < c.dialogs.size(); ++i) {
        const std::string key = c.dialogs[i];
        EXPECT_TRUE(SameText(facts.caption, seen[i].caption)) << "dialog " << i;
        EXPECT_TRUE(SameText(key == kCreateFailed ? facts.createFailed : Text(key), seen[i].text))
            << "dialog " << i << ": " << key;
        EXPECT_EQ(seen[i].style, StyleOf(key)) << "dialog " << i << ": " << key;
    }
    if (c.failCall) {
        EXPECT_TRUE(standin::Injected()) << "the failure was never reached";
    }
    EXPECT_EQ(standin::OpenHandles(), 0);
    EXPECT_EQ(standin::LiveAllocations(), 0);
    EXPECT_EQ(standin::DialogsBeforeStart(), 0) << "the DLL search was not narrowed before the first dialog";
    if (c.ini != IniState::Found) {
        const auto& calls = standin::Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "alloc"), static_cast<long>(calls.size()))
            << "a file call after an INI that names no folder";
    }

    const std::optional<Bytes> after = ReadFileBytes(save);
    switch (c.outcome) {
        case Outcome::Merged: EXPECT_TRUE(SameSave(p, AfterRun(p, before), after)); break;
        case Outcome::Unchanged: EXPECT_TRUE(SameSave(p, before, after)); break;
        case Outcome::Absent: EXPECT_FALSE(after.has_value()) << "a save file was made"; break;
        case Outcome::FreshMerged: EXPECT_TRUE(SameSave(p, AfterRun(p, FreshSave(p)), after)); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunRow, ::testing::ValuesIn(kCases), CaseName<RunCase>);

// The lookup's arguments, and that a cancel ends the run before any of it.
TEST_F(Run, LookupAndCancel) {
    // Runs over all profiles in one test, so SCOPED_TRACE puts the profile's name on a failure.
    // The temporary folder serves as both drive root and current folder.
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        const ToolProfile& p = *kAllProfiles[i].profile;
        SCOPED_TRACE(kAllProfiles[i].name);
        standin::Reset(top_, top_);
        standin::AnswerDialogs({1, 1});
        // The exit code is not looked at: no save is laid out here, and only the arguments of the
        // lookup matter.
        RunUnlock(p);
        // ASSERT, because the next line takes the first entry and an empty list has none.
        ASSERT_EQ(standin::Lookups().size(), 1u);
        const standin::Lookup& l = standin::Lookups()[0];
        const Facts& facts = TheFacts();
        EXPECT_EQ(l.section, FactsOf(kAllProfiles[i].name).section);
        EXPECT_EQ(l.key, facts.iniKey);
        EXPECT_EQ(l.fallback, facts.iniFallback);
        EXPECT_EQ(l.file, facts.iniFile);
        EXPECT_EQ(l.size, kPathSize) << "the whole path buffer";

        // 2 is the cancel answer, and 0 is what a Windows message box returns when it could not be
        // shown. Both must stop the run: only a clear yes may lead to changing a save.
        for (int answer : {2, 0}) {
            standin::Reset(top_, top_);
            standin::AnswerDialogs({answer});
            EXPECT_EQ(RunUnlock(p), 1);
            EXPECT_EQ(standin::Dialogs().size(), 1u);
            EXPECT_TRUE(standin::Lookups().empty());
            // Not even the buffers are taken before the confirmation, so a cancelled run has
            // nothing to give back.
            EXPECT_TRUE(standin::Calls().empty());
        }
    }
}

// The game check looks before anything else touches the save.
TEST_F(Run, GameCheckComesFirst) {
    // Drive C: is the temporary folder itself in this test, so "C:\saves" is top_/saves and not
    // top_/c/saves as in the rows.
    fs::create_directories(top_ + "/saves");
    WriteFileBytes(top_ + "/saves/RAGOMI2.EXE", {'M', 'Z'});
    standin::Reset(top_, top_);
    standin::SetIniValue("C:\\saves");
    EXPECT_EQ(RunUnlock(kRago2cgProfile), 0);
    // After the two buffers, the first fopen and fclose are the look at the executable. The second
    // fopen is for the save, which is missing and so brings no fclose; "exists" then belongs to
    // making a new one.
    const std::vector<std::string> want = {"alloc", "alloc", "fopen", "fclose", "fopen", "exists"};
    const auto& calls = standin::Calls();
    // Guards the slice on the next line, which takes six entries without asking. The 6 there has
    // to follow the length of `want`.
    ASSERT_GE(calls.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6), want);
}

// A dangling link at the name a new file is renamed to, the backup's or a
// missing save's, is left as it is, as on Windows: Wine looks through it, and
// would rename over it but for the rename's own look.
class LinkAtName : public SaveFolderTest {};

TEST_F(LinkAtName, DanglingLinkIsLeftAlone) {
    struct Case {
        const ToolProfile* profile;
        bool save;              // an existing save; none: the link stands at the save's name
        std::vector<const char*> dialogs;
        int exit;
    };
    const Case cases[] = {
        {&kPlorixcgProfile, true, {"confirm", "no-copy", "done"}, 0},  // no copy there, none can be made
        {&kRago2cgProfile, false, {"confirm", kCreateFailed, "open"}, 1},
    };
    for (const Case& c : cases) {
        const ToolProfile& p = *c.profile;
        const ProgramFacts& facts = FactsOf(p);
        SCOPED_TRACE(facts.save);
        const Bytes before = StartingSave(p, SaveState::Realistic);
        ASSERT_NO_FATAL_FAILURE(LayOut(p, c.save ? std::optional<Bytes>(before) : std::nullopt));
        const std::string link = c.save ? Beside(p, "bak") : SavePath(p);
        fs::create_symlink(top_ + "/c/nowhere", link);

        EXPECT_EQ(RunUnlock(p), c.exit);
        const auto& seen = standin::Dialogs();
        ASSERT_EQ(seen.size(), c.dialogs.size()) << standin::DescribeDialogs();
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const std::string key = c.dialogs[i];
            EXPECT_TRUE(SameText(key == kCreateFailed ? facts.createFailed : Text(key), seen[i].text)) << key;
        }
        std::error_code error;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link, error))) << "the link was replaced";
        EXPECT_EQ(fs::read_symlink(link, error), top_ + "/c/nowhere");
        EXPECT_TRUE(Temporaries(p).empty()) << "a temporary is left behind";
        if (c.save) {
            EXPECT_TRUE(SameSave(p, AfterRun(p, before), ReadFileBytes(SavePath(p))));
        }
    }
}

}  // namespace
