// Every run stopped at each of its platform calls in turn, as if the process
// died there or the power failed: whatever the moment, the save's name holds
// the old file or the new one, never a part of a file, and the backup holds
// the old save whole before the first byte of the window changes. A run
// started afterwards finishes the job.
#include <gtest/gtest.h>

#include <cstdio>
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
#include "stop_models.h"
#include "every_program.h"

namespace {

// Texts and styles as the player sees them, from the facts.
const std::string kDone = Text("done");

class CrashSweep : public SaveFolderTest, public ::testing::WithParamInterface<std::size_t> {
protected:

    // What the folder may hold after a stop at call `index`; `withoutCopy`: the
    // player said OK to going on with no backup.
    ::testing::AssertionResult Survivable(const ToolProfile& p, const std::optional<Bytes>& before, int index,
                                          int windowWrittenAt, bool withoutCopy = false) const {
        const std::optional<Bytes> save = ReadFileBytes(SavePath(p));
        const std::optional<Bytes> backup = ReadFileBytes(Beside(p, "bak"));
        const Bytes fresh = before ? Bytes{} : FreshSave(p);
        const std::optional<Bytes> done = AfterRun(p, before ? *before : fresh);
        if (standin::OpenHandles() != 0) return ::testing::AssertionFailure() << "a handle is left open";
        if (standin::LiveAllocations() != 0) return ::testing::AssertionFailure() << "a buffer is not freed";
        if (before) {
            if (!save) return ::testing::AssertionFailure() << "the save is gone";
            if (backup && backup != before) return ::testing::AssertionFailure() << "the backup is not the old save";
            // The order: the copy is on the disk before the window changes.
            if (save != before && backup != before && !withoutCopy) {
                return ::testing::AssertionFailure() << "the save changed with no whole backup beside it";
            }
        } else if (backup) {
            return ::testing::AssertionFailure() << "a save made now got a backup";
        }
        // Success means on the disk: once shown, no stop may take the new file away.
        for (const standin::Dialog& d : standin::Dialogs()) {
            if (d.text == kDone && save != done) {
                return ::testing::AssertionFailure() << "success was shown, the save is not the new file";
            }
        }
        const bool known = (before && save == before) || save == done || (!before && save == fresh);
        if (save && !known && index != windowWrittenAt) {
            return ::testing::AssertionFailure() << "the save's name holds a part of a file";
        }
        return ::testing::AssertionSuccess();
    }

    // A run started after the stop, undisturbed, ends as a run on whatever
    // the save's name holds now, and leaves no temporary of its own: the
    // stopped run's may stay, as they were, for the next run removes nothing
    // it did not make.
    ::testing::AssertionResult RerunFinishes(const ToolProfile& p) {
        const std::map<std::string, std::string> leftovers = Temporaries(p);
        const std::optional<Bytes> save = ReadFileBytes(SavePath(p));
        const std::optional<Bytes> backup = ReadFileBytes(Beside(p, "bak"));
        const std::optional<Bytes> want = AfterRun(p, save ? *save : FreshSave(p));
        Script();
        const int code = RunUnlock(p);
        const std::optional<Bytes> after = ReadFileBytes(SavePath(p));
        if (code != (want ? 0 : 1)) {
            return ::testing::AssertionFailure() << "the next run exits " << code << ": " << standin::DescribeDialogs();
        }
        if (const auto same = SameSave(p, want ? want : save, after); !same) {
            return ::testing::AssertionFailure() << "the next run left another save: " << same.message();
        }
        const std::map<std::string, std::string> temporaries = Temporaries(p);
        if (temporaries.size() > leftovers.size()) {
            return ::testing::AssertionFailure() << "the next run left a temporary";
        }
        if (temporaries != leftovers) {
            return ::testing::AssertionFailure() << "the next run removed or changed a leftover temporary";
        }
        const std::optional<Bytes> backupAfter = ReadFileBytes(Beside(p, "bak"));
        if (const auto same = SameSave(p, backup, backupAfter); backup && !same) {
            return ::testing::AssertionFailure() << "the next run changed the backup: " << same.message();
        }
        if (!backup && save && want && backupAfter != save) {
            return ::testing::AssertionFailure() << "the next run kept no backup of the save it found";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(CrashSweep, EveryCallOfEveryRunStoppedInTurn) {
    int points = 0;
    int temporariesLeft = 0;
    const std::size_t i = GetParam();
    const ToolProfile& p = *kAllProfiles[i].profile;
    for (const StartCase& s : kStartingSaves) {
        if (!s.unlocks || !StartsFrom(p, s.start)) continue;  // a run that writes nothing has no moment to cut
        SCOPED_TRACE(std::string(kAllProfiles[i].name) + ", " + s.name);
        const std::optional<Bytes> before = FileAtStart(p, s.start);

        ASSERT_NO_FATAL_FAILURE(LayOut(p, before));
        ASSERT_EQ(RunUnlock(p), 0) << standin::DescribeDialogs();
        const std::vector<std::string> calls = standin::Calls();
        // The window is the last thing a completed run writes.
        int windowWrittenAt = 0;
        for (std::size_t k = 0; k < calls.size(); ++k) {
            if (calls[k] == "write") windowWrittenAt = static_cast<int>(k + 1);
        }
        ASSERT_NE(windowWrittenAt, 0);

        for (const ModelCase& m : kModels) {
            for (int index = 1; index <= static_cast<int>(calls.size()); ++index) {
                const std::string& name = calls[static_cast<std::size_t>(index - 1)];
                if (m.writesOnly && name != "write") continue;
                SCOPED_TRACE(std::string(m.name) + " at call " + std::to_string(index) + " of " +
                             std::to_string(calls.size()) + " (" + name + ")");
                ASSERT_NO_FATAL_FAILURE(LayOut(p, before));
                standin::StopAt(index, m.stop);
                RunUnlock(p);
                ++points;
                ASSERT_TRUE(standin::Injected()) << "the run took another path before the call";
                ASSERT_EQ(standin::Calls()[static_cast<std::size_t>(index - 1)], name);
                ASSERT_TRUE(Survivable(p, before, index, windowWrittenAt));
                if (!Temporaries(p).empty()) ++temporariesLeft;
                ASSERT_TRUE(RerunFinishes(p));
            }
        }
    }
    std::printf("crash points: %d (a temporary left behind for the next run: %d)\n", points, temporariesLeft);
}

// A run that can keep no copy asks, and goes on once the player says OK:
// stopped at the question (the first call after it) or at any call after it,
// the save is whole, old or new, and a run started afterwards finishes.
TEST_P(CrashSweep, CutOffAtTheQuestionOrAfter) {
    int points = 0;
    const std::size_t i = GetParam();
    const ToolProfile& p = *kAllProfiles[i].profile;
    for (const StartCase& s : kStartingSaves) {
        // Only a save the player had is asked about.
        if (!s.unlocks || s.start == SaveState::Absent || !StartsFrom(p, s.start)) continue;
        SCOPED_TRACE(std::string(kAllProfiles[i].name) + ", " + s.name);
        const std::optional<Bytes> before = FileAtStart(p, s.start);

        // The folder takes no new file: the copy's temporary is refused.
        ASSERT_NO_FATAL_FAILURE(LayOut(p, before));
        standin::FailCall("create", 1);
        ASSERT_EQ(RunUnlock(p), 0) << standin::DescribeDialogs();
        const std::vector<std::string> calls = standin::Calls();
        const auto& dialogs = standin::Dialogs();
        ASSERT_EQ(dialogs.size(), 3u) << standin::DescribeDialogs();
        ASSERT_EQ(dialogs[1].text, Text("no-copy"));
        const int question = dialogs[1].callsBefore;
        int windowWrittenAt = 0;
        for (std::size_t k = 0; k < calls.size(); ++k) {
            if (calls[k] == "write") windowWrittenAt = static_cast<int>(k + 1);
        }
        ASSERT_GT(windowWrittenAt, question);

        for (const ModelCase& m : kModels) {
            for (int index = question + 1; index <= static_cast<int>(calls.size()); ++index) {
                const std::string& name = calls[static_cast<std::size_t>(index - 1)];
                if (m.writesOnly && name != "write") continue;
                SCOPED_TRACE(std::string(m.name) + " at call " + std::to_string(index) + " of " +
                             std::to_string(calls.size()) + " (" + name + "), the question before call " +
                             std::to_string(question + 1));
                ASSERT_NO_FATAL_FAILURE(LayOut(p, before));
                standin::FailCall("create", 1);
                standin::StopAt(index, m.stop);
                RunUnlock(p);
                ++points;
                ASSERT_TRUE(standin::Injected()) << "the run took another path before the call";
                ASSERT_EQ(standin::Calls()[static_cast<std::size_t>(index - 1)], name);
                ASSERT_TRUE(Survivable(p, before, index, windowWrittenAt, true));
                ASSERT_TRUE(RerunFinishes(p));
            }
        }
    }
    std::printf("crash points at the question or after it: %d\n", points);
}

INSTANTIATE_TEST_SUITE_P(Programs, CrashSweep, EveryProgram(), ProgramName);

}  // namespace
