// The copy a run keeps of the player's save (NAME.bak) and the temporary file
// (NAME.tmp, or the next free of NAME.t01 ... NAME.t99) that new files pass
// through, over runs one after another in one folder: what each run leaves
// beside the save, that nothing it did not make is removed or changed, and
// that the save itself never suffers for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facts.h"
#include "profiles.h"
#include "saves.h"
#include "standin.h"
#include "save_folder.h"
#include "same_bytes.h"

namespace {

namespace fs = std::filesystem;

// Texts and styles as the player sees them, from the facts.
const std::string kDone = Text("done");
const std::string kOpenFailed = Text("open");

// The save after a run, against what it held when that run started.
enum class Save { Kept, Merged, Absent, FreshMerged };
// The backup after a run.
enum class Backup {
    Absent,
    Start,  // the save as the case's first run found it
    Found,  // the save as this run found it
    Other,  // the backup put there before the first run
};

struct Step {
    int exit;
    Save save;
    Backup backup;
    int temporaries = 0;  // names of the temporary's series there after the run, leftovers included
    const char* failCall = nullptr;  // the platform operation to fail, and which of its calls
    int occurrence = 1;
    standin::Fault fault = standin::Fault::Fail;
    bool refuseRemoval = false;  // a folder where files can be made and written, not removed
    const char* keptAs = nullptr;  // the extension this run's temporary, left behind, must have
};

// What holds the temporary's first name(s) before the first run.
enum class Leftover {
    None,
    File,      // NAME.tmp, a file of a run that died
    Folder,    // NAME.tmp, a folder with a file in it, which no removal takes away
    Link,      // NAME.tmp, a symbolic link to a file outside the folder
    Dangling,  // NAME.tmp, a symbolic link to nothing: it looks absent, yet no file can be made there
    AllTaken,  // every name of the series, each a file
    Gap,       // NAME.tmp and NAME.t02, each a file: the first free name is NAME.t01
};

struct BackupCase {
    const char* name;
    const ToolProfile* profile;  // null: every program
    SaveState start;
    std::vector<Step> runs;
    bool otherBackup = false;    // a backup of other content is there before the first run
    Leftover leftover = Leftover::None;
    std::size_t growTo = 0;      // the realistic save grown to this many bytes
};

// The largest save that is copied, 1 MiB.
const std::size_t kLargest = TheFacts().backupLargest;

const BackupCase kCases[] = {
    // The copy of an existing save.
    {.name = "first run keeps the old save", .profile = nullptr, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start}}},
    {.name = "a short save is copied as it is", .profile = &kNubicgProfile, .start = SaveState::Short,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start}}},
    {.name = "second run leaves the backup as it was", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start},
              {.exit = 0, .save = Save::Merged, .backup = Backup::Start}}},
    {.name = "a backup already there is never touched", .profile = &kYeldcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Other}}, .otherBackup = true},
    {.name = "a save of the largest size is copied", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start}}, .growTo = kLargest},
    {.name = "a longer save is not", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent}}, .growTo = kLargest + 1},

    // Whatever holds the temporary's name stays as it is; the copy takes the next free name.
    {.name = "a leftover temporary stays", .profile = &kRagocgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start, .temporaries = 1}},
     .leftover = Leftover::File},
    {.name = "a leftover folder of that name stays", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start, .temporaries = 1}},
     .leftover = Leftover::Folder},
    {.name = "a link to a file outside the folder stays, and its file", .profile = nullptr,
     .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start, .temporaries = 1}},
     .leftover = Leftover::Link},
    {.name = "a dangling link: taken for a folder refusing new files, no copy", .profile = &kYeldcgProfile,
     .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 1}},
     .leftover = Leftover::Dangling},
    {.name = "every name taken: no copy, the run goes on", .profile = &kNubicgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 100}},
     .leftover = Leftover::AllTaken},
    // The rename refused and the removal too: the copy stays where the run put it.
    {.name = "the first free name of the series is taken", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 3, .failCall = "rename",
               .refuseRemoval = true, .keptAs = "t01"}},
     .leftover = Leftover::Gap},

    // A copy that cannot be made changes nothing else.
    {.name = "room for the window, not for the copy", .profile = &kRago2cgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "write",
               .fault = standin::Fault::Short}}},
    // One refused create ends the search: were the next name tried, the copy would be made.
    {.name = "folder refuses new files", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "create"}}},
    {.name = "copy not flushed to the disk", .profile = &kYeldcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "commit"}}},
    {.name = "save unreadable past the window", .profile = &kNubicgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "read", .occurrence = 2}}},
    {.name = "folder refuses removal: the save is still unlocked", .profile = &kPlorixcgProfile,
     .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 1, .refuseRemoval = true},
              {.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 2, .refuseRemoval = true},
              {.exit = 0, .save = Save::Merged, .backup = Backup::Found, .temporaries = 2}}},

    // Runs that do not write the window make no copy; one whose write fails keeps it.
    {.name = "no room for the flags: no copy", .profile = &kPlorixcgProfile, .start = SaveState::TooManyToKeep,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent}}},
    {.name = "window write fails after the copy", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Start, .failCall = "write", .occurrence = 2}}},

    // A missing save: made whole or not at all, and never copied.
    {.name = "missing save beside a leftover temporary", .profile = &kRago2cgProfile, .start = SaveState::Absent,
     .runs = {{.exit = 0, .save = Save::FreshMerged, .backup = Backup::Absent, .temporaries = 1}},
     .leftover = Leftover::File},
    // A leftover no removal takes away no longer keeps the save from being made.
    {.name = "missing save beside a leftover folder", .profile = &kRagocgProfile, .start = SaveState::Absent,
     .runs = {{.exit = 0, .save = Save::FreshMerged, .backup = Backup::Absent, .temporaries = 1}},
     .leftover = Leftover::Folder},
    {.name = "missing save beside a link to a file outside", .profile = &kRago2cgProfile, .start = SaveState::Absent,
     .runs = {{.exit = 0, .save = Save::FreshMerged, .backup = Backup::Absent, .temporaries = 1}},
     .leftover = Leftover::Link},
    {.name = "missing save beside a dangling link: not made", .profile = &kRago2cgProfile, .start = SaveState::Absent,
     .runs = {{.exit = 1, .save = Save::Absent, .backup = Backup::Absent, .temporaries = 1}},
     .leftover = Leftover::Dangling},
    {.name = "missing save, every name taken: not made", .profile = &kRagocgProfile, .start = SaveState::Absent,
     .runs = {{.exit = 1, .save = Save::Absent, .backup = Backup::Absent, .temporaries = 100}},
     .leftover = Leftover::AllTaken},
    // Where nothing can be renamed away, no save can be made; each such run leaves its own temporary.
    {.name = "folder refuses removal, template write fails, then frees up", .profile = &kRago2cgProfile,
     .start = SaveState::Absent,
     .runs = {{.exit = 1, .save = Save::Absent, .backup = Backup::Absent, .temporaries = 1, .failCall = "write",
               .fault = standin::Fault::Short, .refuseRemoval = true},
              {.exit = 1, .save = Save::Absent, .backup = Backup::Absent, .temporaries = 2, .refuseRemoval = true},
              {.exit = 0, .save = Save::FreshMerged, .backup = Backup::Absent, .temporaries = 2}}},
    {.name = "template write fails, removal refused, next run makes it beside the leftover", .profile = &kRagocgProfile,
     .start = SaveState::Absent,
     .runs = {{.exit = 1, .save = Save::Absent, .backup = Backup::Absent, .temporaries = 1, .failCall = "write",
               .refuseRemoval = true},
              {.exit = 0, .save = Save::FreshMerged, .backup = Backup::Absent, .temporaries = 1}}},
    {.name = "a made save is not copied on its first run, but on the next", .profile = &kRagocgProfile,
     .start = SaveState::Absent,
     .runs = {{.exit = 0, .save = Save::FreshMerged, .backup = Backup::Absent},
              {.exit = 0, .save = Save::Merged, .backup = Backup::Found}}},
};

class BackupRuns : public SaveFolderTest {
protected:
    void LayLeftover(const ToolProfile& p, Leftover leftover, const std::string& outside) {
        const std::string tmp = Beside(p, "tmp");
        switch (leftover) {
            case Leftover::None: break;
            case Leftover::File: ASSERT_TRUE(WriteFileBytes(tmp, Bytes(7000, 0xEE))); break;
            case Leftover::Folder:
                fs::create_directory(tmp);
                ASSERT_TRUE(WriteFileBytes(tmp + "/inside", {'i'}));
                break;
            case Leftover::Link:
                ASSERT_TRUE(WriteFileBytes(outside, {'k', 'e', 'e', 'p'}));
                fs::create_symlink(outside, tmp);
                break;
            case Leftover::Dangling: fs::create_symlink(top_ + "/c/nowhere", tmp); break;
            case Leftover::Gap:
                ASSERT_TRUE(WriteFileBytes(tmp, {'x'}));
                ASSERT_TRUE(WriteFileBytes(Beside(p, "t02"), {'x'}));
                break;
            case Leftover::AllTaken:
                for (const std::string& extension : TemporaryExtensions()) {
                    ASSERT_TRUE(WriteFileBytes(Beside(p, extension.c_str()), {'x'}));
                }
                break;
        }
    }
};

TEST_F(BackupRuns, CaseTable) {
    const Bytes other = {'o', 't', 'h', 'e', 'r'};
    for (const BackupCase& c : kCases) {
        for (std::size_t i = 0; i < kAllProfileCount; ++i) {
            const ToolProfile& p = *kAllProfiles[i].profile;
            if (c.profile && c.profile != &p) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + kAllProfiles[i].name);
            const std::string save = SavePath(p);
            std::optional<Bytes> start;
            if (c.start != SaveState::Absent) {
                start = StartingSave(p, c.start);
                if (c.growTo) start->resize(c.growTo, 0x5A);
            }
            ASSERT_NO_FATAL_FAILURE(LayOut(p, start));
            if (c.otherBackup) {
                ASSERT_TRUE(WriteFileBytes(Beside(p, "bak"), other));
            }
            const std::string outside = top_ + "/c/outside.dat";
            ASSERT_NO_FATAL_FAILURE(LayLeftover(p, c.leftover, outside));
            // Nothing laid out before the runs may change: not one leftover, not a byte of what a link names.
            const std::map<std::string, std::string> leftovers = Temporaries(p);
            const std::optional<Bytes> outsideBefore = ReadFileBytes(outside);
            // The first run's start: the save it finds, or the fresh one it makes.
            const Bytes firstSave = start ? *start : FreshSave(p);

            for (std::size_t r = 0; r < c.runs.size(); ++r) {
                const Step& step = c.runs[r];
                SCOPED_TRACE("run " + std::to_string(r + 1));
                const std::optional<Bytes> held = ReadFileBytes(save);
                Script();
                standin::RefuseRemoval(step.refuseRemoval);
                if (step.failCall) standin::FailCall(step.failCall, step.occurrence, step.fault);

                EXPECT_EQ(RunUnlock(p), step.exit) << standin::DescribeDialogs();
                if (step.failCall) {
                    EXPECT_TRUE(standin::Injected()) << "the failure was never reached";
                }
                const auto& dialogs = standin::Dialogs();
                ASSERT_FALSE(dialogs.empty());
                if (step.exit == 0) {
                    EXPECT_EQ(dialogs.size(), 2u) << standin::DescribeDialogs();
                    EXPECT_TRUE(SameText(kDone, dialogs.back().text));
                }
                if (step.save == Save::Absent) {
                    // The save could not be made: its own dialog, then the open failure.
                    ASSERT_EQ(dialogs.size(), 3u) << standin::DescribeDialogs();
                    EXPECT_TRUE(SameText(p.freshFile->createFailedText, dialogs[1].text));
                    EXPECT_TRUE(SameText(kOpenFailed, dialogs[2].text));
                }

                const std::optional<Bytes> after = ReadFileBytes(save);
                switch (step.save) {
                    case Save::Kept: EXPECT_TRUE(SameSave(p, held, after)); break;
                    case Save::Merged:
                        ASSERT_TRUE(held.has_value());
                        EXPECT_TRUE(SameSave(p, AfterRun(p, *held), after));
                        break;
                    case Save::Absent: EXPECT_FALSE(after.has_value()) << "a save was made"; break;
                    case Save::FreshMerged: EXPECT_TRUE(SameSave(p, AfterRun(p, FreshSave(p)), after)); break;
                }
                const std::optional<Bytes> backup = ReadFileBytes(Beside(p, "bak"));
                switch (step.backup) {
                    case Backup::Absent: EXPECT_FALSE(backup.has_value()) << "a backup was made"; break;
                    case Backup::Start: EXPECT_TRUE(SameSave(p, firstSave, backup)); break;
                    case Backup::Found: EXPECT_TRUE(SameSave(p, held, backup)); break;
                    case Backup::Other: EXPECT_TRUE(SameBytes(other, backup)); break;
                }
                const std::map<std::string, std::string> temporaries = Temporaries(p);
                EXPECT_EQ(static_cast<int>(temporaries.size()), step.temporaries);
                for (const auto& [extension, what] : leftovers) {
                    const auto now = temporaries.find(extension);
                    EXPECT_TRUE(now != temporaries.end() && now->second == what)
                        << "the leftover ." << extension << " was removed or changed";
                }
                EXPECT_TRUE(SameBytes(outsideBefore, ReadFileBytes(outside))) << "the file a leftover links to was changed";
                if (step.keptAs) {
                    const auto kept = temporaries.find(step.keptAs);
                    const std::string copy = held ? std::string(held->begin(), held->end()) : "";
                    EXPECT_TRUE(kept != temporaries.end() && held && kept->second == copy)
                        << "the copy is not under ." << step.keptAs;
                }
                EXPECT_EQ(standin::OpenHandles(), 0);
                EXPECT_EQ(standin::LiveAllocations(), 0);
            }
        }
    }
}

}  // namespace
