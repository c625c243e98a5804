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
const std::string kNoCopy = Text("no-copy");
const std::string kNoRoom = Text("no-room");
constexpr int kCancel = 2;  // what Cancel, Esc and closing the box return

// The save after a run, against what it held when that run started.
enum class Save { Kept, Merged, Absent, FreshMerged };
// The backup after a run.
enum class Backup {
    Absent,
    Start,  // the save as the case's first run found it
    Found,  // the save as this run found it
    Other,  // the backup put there before the first run
    AsLaid, // whatever the case laid at the backup's name, as it was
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
    int asked = 0;  // the answer to the question of a copy that cannot be kept; 0: no question comes
};

// What lies at the backup's name before the first run, besides a backup of other content.
enum class AtBackup {
    None,
    Dangling,   // a symbolic link to nothing
    Folder,     // a folder with a file in it
    OverLimit,  // a file a byte longer than a copy may be, which the restore would not read
    Empty,      // an empty file: the copy of an empty save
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
    AtBackup atBackup = AtBackup::None;
    bool emptySave = false;      // the save is there, and holds no byte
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
    {.name = "an empty save's empty copy is a copy", .profile = &kYeldcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Start}}, .emptySave = true},
    {.name = "an empty backup of an empty save is never asked about", .profile = &kNubicgProfile,
     .start = SaveState::Realistic, .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::AsLaid}},
     .atBackup = AtBackup::Empty, .emptySave = true},

    // No copy can be kept: the question first. OK unlocks the save without one; Cancel leaves it.
    {.name = "a save over the copy limit, OK", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .asked = kDialogOk}}, .growTo = kLargest + 1},
    {.name = "a save over the copy limit, Cancel", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .asked = kCancel}}, .growTo = kLargest + 1},
    {.name = "a dangling link at the backup's name, OK", .profile = nullptr, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::AsLaid, .asked = kDialogOk}},
     .atBackup = AtBackup::Dangling},
    {.name = "a dangling link at the backup's name, Cancel", .profile = &kRagocgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::AsLaid, .asked = kCancel}},
     .atBackup = AtBackup::Dangling},
    {.name = "a folder at the backup's name, OK", .profile = &kYeldcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::AsLaid, .asked = kDialogOk}},
     .atBackup = AtBackup::Folder},
    {.name = "a folder at the backup's name, Cancel", .profile = &kRago2cgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::AsLaid, .asked = kCancel}},
     .atBackup = AtBackup::Folder},
    {.name = "a backup the restore would not read, OK", .profile = &kNubicgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::AsLaid, .asked = kDialogOk}},
     .atBackup = AtBackup::OverLimit},
    {.name = "a backup the restore would not read, Cancel", .profile = &kPlorixcgProfile,
     .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::AsLaid, .asked = kCancel}},
     .atBackup = AtBackup::OverLimit},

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
    {.name = "a dangling temporary's name: taken for a folder refusing new files, OK", .profile = &kYeldcgProfile,
     .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 1, .asked = kDialogOk}},
     .leftover = Leftover::Dangling},
    {.name = "a dangling temporary's name, Cancel", .profile = &kRagocgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .temporaries = 1, .asked = kCancel}},
     .leftover = Leftover::Dangling},
    {.name = "every name taken, OK", .profile = &kNubicgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 100, .asked = kDialogOk}},
     .leftover = Leftover::AllTaken},
    {.name = "every name taken, Cancel", .profile = &kRago2cgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .temporaries = 100, .asked = kCancel}},
     .leftover = Leftover::AllTaken},
    // The rename refused and the removal too: the copy stays where the run put it.
    {.name = "the first free name of the series is taken", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 3, .failCall = "rename",
               .refuseRemoval = true, .keptAs = "t01", .asked = kDialogOk}},
     .leftover = Leftover::Gap},

    {.name = "room for the window, not for the copy, OK", .profile = &kRago2cgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "write",
               .fault = standin::Fault::Short, .asked = kDialogOk}}},
    {.name = "room for the window, not for the copy, Cancel", .profile = nullptr, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .failCall = "write",
               .fault = standin::Fault::Short, .asked = kCancel}}},
    // One refused create ends the search: were the next name tried, the copy would be made.
    {.name = "folder refuses new files, OK", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "create", .asked = kDialogOk}}},
    {.name = "folder refuses new files, Cancel", .profile = &kYeldcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .failCall = "create", .asked = kCancel}}},
    {.name = "folder refuses the rename, OK", .profile = &kRagocgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "rename", .asked = kDialogOk}}},
    {.name = "folder refuses the rename, Cancel", .profile = &kNubicgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .failCall = "rename", .asked = kCancel}}},
    {.name = "copy not flushed to the disk, OK", .profile = &kYeldcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "commit", .asked = kDialogOk}}},
    {.name = "save unreadable past the window, OK", .profile = &kNubicgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "read", .occurrence = 2,
               .asked = kDialogOk}}},
    {.name = "save unreadable past the window, Cancel", .profile = &kRago2cgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .failCall = "read", .occurrence = 2,
               .asked = kCancel}}},
    {.name = "save ends early as the copy reads it, OK", .profile = &kPlorixcgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .failCall = "read", .occurrence = 2,
               .fault = standin::Fault::End, .asked = kDialogOk}}},
    {.name = "save ends early as the copy reads it, Cancel", .profile = &kRagocgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .failCall = "read", .occurrence = 2,
               .fault = standin::Fault::End, .asked = kCancel}}},
    {.name = "folder refuses removal: the save is still unlocked once OK is given", .profile = &kPlorixcgProfile,
     .start = SaveState::Realistic,
     .runs = {{.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 1, .refuseRemoval = true,
               .asked = kDialogOk},
              {.exit = 0, .save = Save::Merged, .backup = Backup::Absent, .temporaries = 2, .refuseRemoval = true,
               .asked = kDialogOk},
              {.exit = 0, .save = Save::Merged, .backup = Backup::Found, .temporaries = 2}}},
    // Nothing new but the temporary the folder would not let go.
    {.name = "folder refuses removal, Cancel", .profile = &kRago2cgProfile, .start = SaveState::Realistic,
     .runs = {{.exit = 1, .save = Save::Kept, .backup = Backup::Absent, .temporaries = 1, .refuseRemoval = true,
               .keptAs = "tmp", .asked = kCancel}}},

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
    void LayAtBackup(const ToolProfile& p, AtBackup at) {
        const std::string bak = Beside(p, "bak");
        switch (at) {
            case AtBackup::None: break;
            case AtBackup::Dangling: fs::create_symlink(top_ + "/c/nowhere", bak); break;
            case AtBackup::Folder:
                fs::create_directory(bak);
                ASSERT_TRUE(WriteFileBytes(bak + "/inside", {'i'}));
                break;
            case AtBackup::OverLimit: ASSERT_TRUE(WriteFileBytes(bak, Bytes(kLargest + 1, 0x5A))); break;
            case AtBackup::Empty: ASSERT_TRUE(WriteFileBytes(bak, {})); break;
        }
    }

    // What holds the backup's name: a file's bytes, "folder", "-> target" for a link, "" for nothing.
    static std::string AtName(const std::string& path) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error || !fs::exists(status)) return "";
        if (fs::is_symlink(status)) return "-> " + fs::read_symlink(path, error).string();
        if (fs::is_directory(status)) return "folder";
        const std::optional<Bytes> bytes = ReadFileBytes(path);
        return bytes ? "file " + std::string(bytes->begin(), bytes->end()) : "unreadable";
    }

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
                if (c.emptySave) start->clear();
            }
            ASSERT_NO_FATAL_FAILURE(LayOut(p, start));
            if (c.otherBackup) {
                ASSERT_TRUE(WriteFileBytes(Beside(p, "bak"), other));
            }
            const std::string outside = top_ + "/c/outside.dat";
            ASSERT_NO_FATAL_FAILURE(LayLeftover(p, c.leftover, outside));
            ASSERT_NO_FATAL_FAILURE(LayAtBackup(p, c.atBackup));
            const std::string atBackup = AtName(Beside(p, "bak"));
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
                if (step.asked) standin::AnswerDialogs({kDialogOk, step.asked});

                EXPECT_EQ(RunUnlock(p), step.exit) << standin::DescribeDialogs();
                if (step.failCall) {
                    EXPECT_TRUE(standin::Injected()) << "the failure was never reached";
                }
                const auto& dialogs = standin::Dialogs();
                ASSERT_FALSE(dialogs.empty());
                // The question, right after the confirmation, with the program's caption.
                const bool asked = dialogs.size() > 1 && dialogs[1].text == kNoCopy;
                EXPECT_EQ(asked, step.asked != 0) << standin::DescribeDialogs();
                if (asked) {
                    EXPECT_EQ(dialogs[1].caption, p.caption);
                    EXPECT_EQ(dialogs[1].style, StyleOf("no-copy"));
                }
                if (step.exit == 0) {
                    EXPECT_EQ(dialogs.size(), asked ? 3u : 2u) << standin::DescribeDialogs();
                    EXPECT_TRUE(SameText(kDone, dialogs.back().text));
                }
                if (step.asked && step.asked != kDialogOk) {
                    EXPECT_EQ(dialogs.size(), 2u) << "a dialog after Cancel: " << standin::DescribeDialogs();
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
                // A folder at the name is no backup; reading it as one would fail.
                const std::optional<Bytes> backup = fs::is_regular_file(Beside(p, "bak"))
                                                        ? ReadFileBytes(Beside(p, "bak"))
                                                        : std::nullopt;
                switch (step.backup) {
                    case Backup::Absent: EXPECT_FALSE(backup.has_value()) << "a backup was made"; break;
                    case Backup::Start: EXPECT_TRUE(SameSave(p, firstSave, backup)); break;
                    case Backup::Found: EXPECT_TRUE(SameSave(p, held, backup)); break;
                    case Backup::Other: EXPECT_TRUE(SameBytes(other, backup)); break;
                    case Backup::AsLaid: EXPECT_EQ(AtName(Beside(p, "bak")), atBackup); break;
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

// The question may stand open while the game writes its save: OK reads and
// merges the window again, so what the game wrote is what the run merges.
TEST_F(BackupRuns, TheGameWritesWhileTheQuestionStands) {
    struct Case {
        const char* name;
        SaveState written;  // what the game writes at the question
        int exit;
        std::vector<std::string> dialogs;
    };
    const Case cases[] = {
        {"a save of other flags", SaveState::Short, 0, {"confirm", "no-copy", "done"}},
        {"a save whose flags no longer fit", SaveState::TooManyToKeep, 1, {"confirm", "no-copy", "no-room"}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < kAllProfileCount; ++i) {
            const ToolProfile& p = *kAllProfiles[i].profile;
            SCOPED_TRACE(std::string(c.name) + ", " + kAllProfiles[i].name);
            ASSERT_NO_FATAL_FAILURE(LayOut(p, StartingSave(p, SaveState::Realistic)));
            const Bytes written = StartingSave(p, c.written);
            standin::FailCall("create", 1);  // the copy's temporary: no copy
            standin::AtDialog(2, SavePath(p), written);  // the game saves while the question stands
            EXPECT_EQ(RunUnlock(p), c.exit);
            const auto& dialogs = standin::Dialogs();
            ASSERT_EQ(dialogs.size(), c.dialogs.size()) << standin::DescribeDialogs();
            for (std::size_t d = 0; d < dialogs.size(); ++d) EXPECT_EQ(dialogs[d].text, Text(c.dialogs[d])) << d;
            const std::optional<Bytes> want = c.exit == 0 ? AfterRun(p, written) : std::optional<Bytes>(written);
            EXPECT_TRUE(SameSave(p, want, ReadFileBytes(SavePath(p))));
            EXPECT_FALSE(fs::exists(Beside(p, "bak")));
            EXPECT_EQ(standin::OpenHandles(), 0);
            EXPECT_EQ(standin::LiveAllocations(), 0);
        }
    }
}

}  // namespace
