// The copy a run keeps of the player's save (NAME.bak) and the temporary file
// (NAME.tmp) that new files pass through, over runs one after another in one
// folder: what each run leaves beside the save, and that the save itself
// never suffers for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "facts.h"
#include "profiles.h"
#include "saves.h"
#include "standin.h"
#include "save_folder.h"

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
    bool temporaryLeft = false;
    const char* failCall = nullptr;  // the platform operation to fail, and which of its calls
    int occurrence = 1;
    standin::Fault fault = standin::Fault::Fail;
    bool refuseRemoval = false;  // a folder where files can be made and written, not removed
};

struct BackupCase {
    const char* name;
    const ToolProfile* profile;  // null: every program
    SaveState start;
    std::vector<Step> runs;
    bool otherBackup = false;    // a backup of other content is there before the first run
    bool leftoverTemporary = false;
    std::size_t growTo = 0;      // the realistic save grown to this many bytes
};

constexpr std::size_t kMiB = 1 << 20;

const BackupCase kCases[] = {
    // The copy of an existing save.
    {"first run keeps the old save", nullptr, SaveState::Realistic, {{0, Save::Merged, Backup::Start}}},
    {"a short save is copied as it is", &kNubicgProfile, SaveState::Short, {{0, Save::Merged, Backup::Start}}},
    {"second run leaves the backup as it was", &kPlorixcgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Start}, {0, Save::Merged, Backup::Start}}},
    {"a backup already there is never touched", &kYeldcgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Other}}, true},
    {"a leftover temporary is replaced", &kRagocgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Start}}, false, true},
    {"a save of 1 MiB is copied", &kPlorixcgProfile, SaveState::Realistic, {{0, Save::Merged, Backup::Start}},
     false, false, kMiB},
    {"a longer save is not", &kPlorixcgProfile, SaveState::Realistic, {{0, Save::Merged, Backup::Absent}}, false,
     false, kMiB + 1},

    // A copy that cannot be made changes nothing else.
    {"room for the window, not for the copy", &kRago2cgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Absent, false, "write", 1, standin::Fault::Short}}},
    {"folder refuses new files", &kPlorixcgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Absent, false, "create", 1}}},
    {"copy not flushed to the disk", &kYeldcgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Absent, false, "commit", 1}}},
    {"save unreadable past the window", &kNubicgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Absent, false, "read", 2}}},
    {"folder refuses removal: the save is still unlocked", &kPlorixcgProfile, SaveState::Realistic,
     {{0, Save::Merged, Backup::Absent, true, nullptr, 1, standin::Fault::Fail, true},
      {0, Save::Merged, Backup::Absent, true, nullptr, 1, standin::Fault::Fail, true},
      {0, Save::Merged, Backup::Found}}},

    // Runs that do not write the window make no copy; one whose write fails keeps it.
    {"no room for the flags: no copy", &kPlorixcgProfile, SaveState::TooManyToCarry,
     {{1, Save::Kept, Backup::Absent}}},
    {"window write fails after the copy", &kPlorixcgProfile, SaveState::Realistic,
     {{1, Save::Kept, Backup::Start, false, "write", 2}}},

    // A missing save: made whole or not at all, and never copied.
    {"missing save through a leftover temporary", &kRago2cgProfile, SaveState::Absent,
     {{0, Save::FreshMerged, Backup::Absent}}, false, true},
    {"folder refuses removal, template write fails, then frees up", &kRago2cgProfile, SaveState::Absent,
     {{1, Save::Absent, Backup::Absent, true, "write", 1, standin::Fault::Short, true},
      {1, Save::Absent, Backup::Absent, true, nullptr, 1, standin::Fault::Fail, true},
      {0, Save::FreshMerged, Backup::Absent}}},
    {"template write fails, removal refused, next run can remove", &kRagocgProfile, SaveState::Absent,
     {{1, Save::Absent, Backup::Absent, true, "write", 1, standin::Fault::Fail, true},
      {0, Save::FreshMerged, Backup::Absent}}},
    {"a made save is not copied on its first run, but on the next", &kRagocgProfile, SaveState::Absent,
     {{0, Save::FreshMerged, Backup::Absent}, {0, Save::Merged, Backup::Found}}},
};

class BackupRuns : public SaveFolderTest {};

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
            if (c.leftoverTemporary) {
                ASSERT_TRUE(WriteFileBytes(Beside(p, "tmp"), Bytes(7000, 0xEE)));
            }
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
                    EXPECT_EQ(dialogs.back().text, kDone);
                }
                if (step.save == Save::Absent) {
                    // The save could not be made: its own dialog, then the open failure.
                    ASSERT_EQ(dialogs.size(), 3u) << standin::DescribeDialogs();
                    EXPECT_EQ(dialogs[1].text, p.freshFile->createFailedText);
                    EXPECT_EQ(dialogs[2].text, kOpenFailed);
                }

                const std::optional<Bytes> after = ReadFileBytes(save);
                switch (step.save) {
                    case Save::Kept: EXPECT_EQ(after, held); break;
                    case Save::Merged:
                        ASSERT_TRUE(held.has_value());
                        EXPECT_EQ(after, AfterRun(p, *held));
                        break;
                    case Save::Absent: EXPECT_FALSE(after.has_value()) << "a save was made"; break;
                    case Save::FreshMerged: EXPECT_EQ(after, AfterRun(p, FreshSave(p))); break;
                }
                const std::optional<Bytes> backup = ReadFileBytes(Beside(p, "bak"));
                switch (step.backup) {
                    case Backup::Absent: EXPECT_FALSE(backup.has_value()) << "a backup was made"; break;
                    case Backup::Start: EXPECT_EQ(backup, firstSave); break;
                    case Backup::Found: EXPECT_EQ(backup, held); break;
                    case Backup::Other: EXPECT_EQ(backup, other); break;
                }
                EXPECT_EQ(fs::exists(Beside(p, "tmp")), step.temporaryLeft);
                EXPECT_EQ(standin::OpenHandles(), 0);
                EXPECT_EQ(standin::LiveAllocations(), 0);
            }
        }
    }
}

}  // namespace
