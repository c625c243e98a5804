// Every platform call of a whole run failed in turn: whatever breaks, the run
// either completes and says so, or says it failed and the save is as it was;
// and it shows the dialogs, in order, that its step gives for that failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include "every_program.h"

namespace {

namespace fs = std::filesystem;

// Texts and styles as the player sees them, from the facts.
const std::string kDone = Text("done");
const unsigned kStyleDone = StyleOf("done");
const unsigned kStyleError = StyleOf("error");
const std::string kNoCopy = Text("no-copy");
const unsigned kStyleNoCopy = StyleOf("no-copy");
constexpr int kCancel = 2;  // what Cancel, Esc and closing the box return

using Start = SaveState;

// 1-based index of the rename that puts a freshly made save under its name,
// 0 when none was made: it comes before the save is opened.
int FreshSaveMadeAt(const std::vector<std::string>& calls) {
    for (std::size_t k = 0; k < calls.size() && calls[k] != "open"; ++k) {
        if (calls[k] == "rename") return static_cast<int>(k + 1);
    }
    return 0;
}

// The 1-based calls [first, last] that copy an existing save to its backup:
// from the read of an earlier copy (none there) up to the rename that publishes this one.
struct Span {
    int first = 0, last = -1;
    bool Holds(int index) const { return index >= first && index <= last; }
};
Span CopyCalls(const std::vector<std::string>& calls) {
    Span span;
    bool opened = false;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        opened = opened || calls[k] == "open";
        if (opened && span.first == 0 && calls[k] == "open-read") span.first = static_cast<int>(k + 1);
        if (span.first != 0 && calls[k] == "rename") {
            span.last = static_cast<int>(k + 1);
            break;
        }
    }
    return span;
}

// Whether the run asked before writing without a copy.
bool Asked() {
    for (const standin::Dialog& d : standin::Dialogs()) {
        if (d.text == kNoCopy && d.style == kStyleNoCopy) return true;
    }
    return false;
}

// The steps of a run, as its platform calls fall into them.
enum class Step {
    WorkBuffers,
    GameCheck,    // the game's executable opened and closed
    FindSave,     // the save that is there opened and closed again
    MakeSave,     // the look that finds none, and the fresh save put down
    OpenSave,
    ReadWindow,   // the save's length, the seek and the reads of the window
    Copy,         // the backup, from the look for an earlier one to its rename
    WriteWindow,  // the seek, the write and the flush of the new window
    CloseSave,
};

// The step of each call of the undisturbed run, in order.
std::vector<Step> StepsOf(const ToolProfile& p, const std::vector<std::string>& calls, Span copy) {
    std::vector<Step> steps;
    Step step = Step::WorkBuffers;
    bool checked = !p.game.gameCheck.exeName;
    bool opened = false;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const std::string& name = calls[k];
        const bool last = k + 1 == calls.size();
        if (!opened) {
            if (name == "open") {
                step = Step::OpenSave;
                opened = true;
            } else if (name == "fopen" && !checked) {
                step = Step::GameCheck;
                checked = true;
            } else if (name == "fopen") {
                step = !last && calls[k + 1] == "fclose" ? Step::FindSave : Step::MakeSave;
            }
        } else if (copy.Holds(static_cast<int>(k + 1))) {
            step = Step::Copy;
        } else if (last && name == "close") {
            step = Step::CloseSave;
        } else if (step == Step::OpenSave) {
            step = Step::ReadWindow;
        } else if (step == Step::Copy || (step == Step::ReadWindow && name == "seek" && calls[k - 1] == "read")) {
            step = Step::WriteWindow;
        }
        steps.push_back(step);
    }
    return steps;
}

// The dialogs a failure shows after the confirmation, by their key in the
// facts ("create": the program's own create-failure text). Empty: exactly
// those of the run without the failure, nothing more.
using Keys = std::vector<std::string>;
const Keys kUndisturbed = {};

// The answer to the question a copy that cannot be made asks.
enum class Answer { Any, Ok, Cancel };

struct DialogsOfFailure {
    Step step;
    const char* call;                     // null: any call of the step
    std::optional<standin::Fault> fault;  // none: failed or cut short alike
    Keys dialogs;
    Answer answer = Answer::Any;          // the row holds for this answer to the question
};

const DialogsOfFailure kDialogsOfFailure[] = {
    {Step::WorkBuffers, "alloc", {}, {"no-work-area"}},

    // The executable's open decides; its close is not looked at.
    {Step::GameCheck, "fopen", {}, {"folder"}},
    {Step::GameCheck, "fclose", {}, kUndisturbed},

    // A save that is there but will not open is never made over.
    {Step::FindSave, "fopen", {}, {"create", "open"}},
    {Step::FindSave, "fclose", {}, kUndisturbed},
    // The look finds nothing either way, and the save is made.
    {Step::MakeSave, "fopen", {}, kUndisturbed},
    {Step::MakeSave, "exists", {}, kUndisturbed},
    {Step::MakeSave, nullptr, {}, {"create", "open"}},

    {Step::OpenSave, "open", {}, {"open"}},

    // A read cut short is read on.
    {Step::ReadWindow, "read", standin::Fault::Short, kUndisturbed},
    {Step::ReadWindow, nullptr, {}, {"read"}},

    // No earlier copy to read, and a read cut short is read on: the copy is made.
    {Step::Copy, "open-read", {}, kUndisturbed},
    {Step::Copy, "read", standin::Fault::Short, kUndisturbed},
    // Any other failure leaves no copy: the question first; OK goes on as
    // without the copy, Cancel ends the run there.
    {Step::Copy, nullptr, {}, {"no-copy", "done"}, Answer::Ok},
    {Step::Copy, nullptr, {}, {"no-copy"}, Answer::Cancel},

    {Step::WriteWindow, nullptr, {}, {"write"}},

    // The closing dialog came before the close.
    {Step::CloseSave, "close", {}, kUndisturbed},
};

const char* StepName(Step step) {
    static const char* const kNames[] = {"work buffers", "game check", "find save",   "make save", "open save",
                                         "read window",  "copy",       "write window", "close save"};
    return kNames[static_cast<int>(step)];
}

// The dialogs the table gives, or none when it has no row for the failure.
std::optional<Keys> TabledDialogs(Step step, const std::string& call, standin::Fault fault, Answer answer) {
    for (const DialogsOfFailure& row : kDialogsOfFailure) {
        if (row.step == step && (!row.call || call == row.call) && (!row.fault || *row.fault == fault) &&
            (row.answer == Answer::Any || row.answer == answer)) {
            return row.dialogs;
        }
    }
    return std::nullopt;
}

// The run's dialogs against the confirmation followed by `keys`: captions,
// texts and styles from the facts.
::testing::AssertionResult ShowedDialogs(const ToolProfile& p, const Keys& keys) {
    const ProgramFacts& facts = FactsOf(p);
    Keys all = {"confirm"};
    all.insert(all.end(), keys.begin(), keys.end());
    const auto& dialogs = standin::Dialogs();
    bool same = dialogs.size() == all.size();
    for (std::size_t i = 0; same && i < all.size(); ++i) {
        const std::string text = all[i] == "create" ? facts.createFailed : Text(all[i]);
        same = dialogs[i].caption == facts.caption && dialogs[i].text == text && dialogs[i].style == StyleOf(all[i]);
    }
    if (same) return ::testing::AssertionSuccess();
    std::string want;
    for (const std::string& key : all) want += key + " ";
    return ::testing::AssertionFailure() << "dialogs expected: " << want << "shown: " << standin::DescribeDialogs();
}

// Calls that put a save back, or take away one half made: when they fail as
// well, the save can no longer be as it was.
bool PutsBack(const std::string& name) {
    return name == "seek" || name == "write" || name == "truncate" || name == "remove";
}

class FaultSweep : public SaveFolderTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // The files beside the save: a backup only ever holds the save as it was
    // before the run, whole; no temporary is left unless its removal failed.
    ::testing::AssertionResult SideFiles(const ToolProfile& p, const std::optional<Bytes>& before,
                                         bool temporaryMayStay) const {
        const std::optional<Bytes> backup = ReadFileBytes(Beside(p, "bak"));
        if (const auto same = SameSave(p, before, backup); backup && !same) {
            return ::testing::AssertionFailure() << "the backup is not the old save: " << same.message();
        }
        if (!temporaryMayStay && !Temporaries(p).empty()) {
            return ::testing::AssertionFailure() << "a temporary file is left behind";
        }
        return ::testing::AssertionSuccess();
    }

    // The folder as the run finds it, and a fresh script failing `index` (0: none).
    void Prepare(const ToolProfile& p, const std::optional<Bytes>& before, int index, standin::Fault fault) {
        ASSERT_NO_FATAL_FAILURE(LayOut(p, before));
        if (index != 0) standin::FailCall(index, fault);
    }

    // What every run must leave, whatever failed: nothing held, and a true
    // report: success shown with exit code 0 and the merged file, or an error
    // last with exit code 1. `*failed` tells which of the two it was.
    ::testing::AssertionResult Truthful(const ToolProfile& p, const std::optional<Bytes>& before, int code,
                                        bool* failed) const {
        const auto& dialogs = standin::Dialogs();
        bool reportedDone = false;
        bool reportedError = false;
        for (const standin::Dialog& d : dialogs) {
            reportedDone = reportedDone || (d.text == kDone && d.style == kStyleDone);
            reportedError = reportedError || d.style == kStyleError;
        }
        *failed = !reportedDone;
        if (standin::OpenHandles() != 0) return ::testing::AssertionFailure() << "a handle is left open";
        if (standin::LiveAllocations() != 0) return ::testing::AssertionFailure() << "a buffer is not freed";
        if (dialogs.empty()) return ::testing::AssertionFailure() << "the run ended without a word";
        if (reportedDone) {
            const std::optional<Bytes> want = AfterRun(p, before ? *before : FreshSave(p));
            if (code != 0) return ::testing::AssertionFailure() << "success shown, exit code " << code;
            if (dialogs.back().text != kDone || reportedError) {
                return ::testing::AssertionFailure() << "success shown among errors: " << standin::DescribeDialogs();
            }
            if (!want) return ::testing::AssertionFailure() << "success shown though the flags cannot fit";
            if (const auto same = SameSave(p, want, ReadFileBytes(SavePath(p))); !same) {
                return ::testing::AssertionFailure() << "success shown, the file is not the merge: " << same.message();
            }
            return ::testing::AssertionSuccess();
        }
        // A run the player stopped at the question ends with it.
        const bool cancelled = dialogs.back().text == kNoCopy && dialogs.back().style == kStyleNoCopy;
        if (dialogs.back().style != kStyleError && !cancelled) {
            return ::testing::AssertionFailure() << "neither success nor an error last: " << standin::DescribeDialogs();
        }
        if (code != 1) return ::testing::AssertionFailure() << "error shown, exit code " << code;
        return ::testing::AssertionSuccess();
    }

    // After a failed run: the save as it was. A save the run was still making
    // (up to and with the rename at `freshMadeAt`) never got its name; one it
    // had made is the game's own fresh file and stays, as it was read.
    ::testing::AssertionResult AsItWas(const ToolProfile& p, const std::optional<Bytes>& before, int index,
                                       int freshMadeAt) const {
        const std::optional<Bytes> after = ReadFileBytes(SavePath(p));
        if (before) {
            if (const auto same = SameSave(p, before, after); !same) {
                return ::testing::AssertionFailure() << "error shown, the file was changed: " << same.message();
            }
        } else if (freshMadeAt == 0 || index <= freshMadeAt) {
            if (after) return ::testing::AssertionFailure() << "a save it could not make was left behind";
        } else if (const auto same = SameSave(p, FreshSave(p), after); !same) {
            return ::testing::AssertionFailure() << "the save it made is not the fresh file any more: " << same.message();
        }
        return ::testing::AssertionSuccess();
    }

    // The one promise of a run with call `index` failed (0: none).
    ::testing::AssertionResult NothingLost(const ToolProfile& p, const std::optional<Bytes>& before, int code,
                                           int index, int freshMadeAt) const {
        bool failed = false;
        ::testing::AssertionResult truthful = Truthful(p, before, code, &failed);
        if (!truthful || !failed) return truthful;
        return AsItWas(p, before, index, freshMadeAt);
    }

    void Sweep(const ToolProfile& p, Start start, int* injected);
    void SweepPairs(const ToolProfile& p, Start start, int* pairs, int* notPutBack);
};

// One profile from one starting state: the undisturbed run, then each of its
// calls failed (read and write also cut short). Stops at the first broken promise.
void FaultSweep::Sweep(const ToolProfile& p, Start start, int* injected) {
    const std::optional<Bytes> before = FileAtStart(p, start);
    ASSERT_NO_FATAL_FAILURE(Prepare(p, before, 0, standin::Fault::Fail));
    const int undisturbed = RunUnlock(p);
    const std::vector<std::string> calls = standin::Calls();
    const int freshMadeAt = FreshSaveMadeAt(calls);
    const Span copy = CopyCalls(calls);
    ASSERT_TRUE(NothingLost(p, before, undisturbed, 0, freshMadeAt)) << "without any failure";
    ASSERT_EQ(freshMadeAt != 0, start == Start::Absent) << "a save was made, or none where one was missing";
    const bool copied = fs::exists(Beside(p, "bak"));
    ASSERT_EQ(copied, before.has_value() && AfterRun(p, *before).has_value()) << "a backup made, or none";
    ASSERT_EQ(copy.last >= copy.first, copied);
    const std::vector<Step> steps = StepsOf(p, calls, copy);
    // The run without a failure: the confirmation, then success, or the flags that do not fit.
    const Keys undisturbedDialogs = {start == Start::TooManyToKeep ? "no-room" : "done"};
    ASSERT_TRUE(ShowedDialogs(p, undisturbedDialogs)) << "without any failure";

    for (int index = 1; index <= static_cast<int>(calls.size()); ++index) {
        const std::string& name = calls[static_cast<std::size_t>(index - 1)];
        std::vector<standin::Fault> faults = {standin::Fault::Fail};
        if (name == "read" || name == "write") faults.push_back(standin::Fault::Short);
        for (standin::Fault fault : faults) {
            SCOPED_TRACE("call " + std::to_string(index) + " of " + std::to_string(calls.size()) + " (" + name +
                         (fault == standin::Fault::Short ? ", cut short)" : ", failed)"));
            // Every dialog answered OK, then, where the question came, that answered Cancel.
            for (Answer answer : {Answer::Ok, Answer::Cancel}) {
                SCOPED_TRACE(answer == Answer::Ok ? "answered OK" : "answered Cancel");
                ASSERT_NO_FATAL_FAILURE(Prepare(p, before, index, fault));
                if (answer == Answer::Cancel) standin::AnswerDialogs({kDialogOk, kCancel});
                const int code = RunUnlock(p);
                ++*injected;
                // Runs are deterministic: the same calls lead up to the one failed.
                ASSERT_TRUE(standin::Injected()) << "the run took another path before the call";
                ASSERT_EQ(standin::Calls()[static_cast<std::size_t>(index - 1)], name);
                ASSERT_TRUE(NothingLost(p, before, code, index, freshMadeAt));
                ASSERT_TRUE(SideFiles(p, before, false));
                const Step step = steps[static_cast<std::size_t>(index - 1)];
                const std::optional<Keys> tabled = TabledDialogs(step, name, fault, answer);
                ASSERT_TRUE(tabled.has_value()) << "no dialogs tabled for this call in step " << StepName(step);
                ASSERT_TRUE(ShowedDialogs(p, tabled->empty() ? undisturbedDialogs : *tabled))
                    << "in step " << StepName(step);
                const bool asked = Asked();
                if (asked) {
                    // OK: the run completes as without the copy; Cancel: it ends, the save as it was.
                    ASSERT_EQ(code, answer == Answer::Ok ? 0 : 1) << standin::DescribeDialogs();
                    ASSERT_FALSE(fs::exists(Beside(p, "bak")));
                } else if (copy.Holds(index)) {
                    ASSERT_EQ(code, 0) << standin::DescribeDialogs();
                    ASSERT_TRUE(fs::exists(Beside(p, "bak"))) << "the copy was not made, and no question came";
                }
                if (!asked) break;  // no question: Cancel would answer nothing
            }
        }
    }
}

// Each call failed as above, then also each later call the failing run made
// (a read or write also cut short): the cleanup after a failure failing too.
// The report must stay true and nothing be held; the save may differ only when
// a call that puts it back failed, which no program can make good. A put-back
// write cut short is finished: the save is then as it was.
void FaultSweep::SweepPairs(const ToolProfile& p, Start start, int* pairs, int* notPutBack) {
    const std::optional<Bytes> before = FileAtStart(p, start);
    ASSERT_NO_FATAL_FAILURE(Prepare(p, before, 0, standin::Fault::Fail));
    RunUnlock(p);
    const std::vector<std::string> calls = standin::Calls();
    const int freshMadeAt = FreshSaveMadeAt(calls);

    for (std::size_t k = 0; k < calls.size(); ++k) {
        const int first = static_cast<int>(k + 1);
        std::vector<standin::Fault> faults = {standin::Fault::Fail};
        if (calls[k] == "read" || calls[k] == "write") faults.push_back(standin::Fault::Short);
        for (standin::Fault fault : faults) {
            ASSERT_NO_FATAL_FAILURE(Prepare(p, before, first, fault));
            RunUnlock(p);
            const std::vector<std::string> failing = standin::Calls();
            std::map<std::string, int> seen;
            for (std::size_t j = 0; j < failing.size(); ++j) {
                const std::string& name = failing[j];
                const int occurrence = ++seen[name];
                if (j <= k) continue;
                std::vector<standin::Fault> seconds = {standin::Fault::Fail};
                if (name == "read" || name == "write") seconds.push_back(standin::Fault::Short);
                for (standin::Fault second : seconds) {
                    SCOPED_TRACE("call " + std::to_string(first) + " (" + calls[k] +
                                 (fault == standin::Fault::Short ? ", cut short" : ", failed") + ") and call " +
                                 std::to_string(j + 1) + " (" + name +
                                 (second == standin::Fault::Short ? ", cut short)" : ", failed)"));
                    ASSERT_NO_FATAL_FAILURE(Prepare(p, before, first, fault));
                    standin::FailCall(name, occurrence, second);
                    const int code = RunUnlock(p);
                    ++*pairs;
                    ASSERT_GT(standin::Calls().size(), j);
                    ASSERT_EQ(standin::Calls()[j], name) << "the run took another path before the second call";
                    bool failed = false;
                    ASSERT_TRUE(Truthful(p, before, code, &failed));
                    ASSERT_TRUE(SideFiles(p, before, calls[k] == "remove" || name == "remove"));
                    // Either failure may be the one that ended the run.
                    if (failed && !AsItWas(p, before, first, freshMadeAt) &&
                        !AsItWas(p, before, static_cast<int>(j + 1), freshMadeAt)) {
                        ASSERT_TRUE(second == standin::Fault::Fail && PutsBack(name))
                            << "the save was changed though it could have been put back";
                        ++*notPutBack;
                    }
                }
            }
        }
    }
}

TEST_P(FaultSweep, EveryCallOfEveryRunFailedInTurn) {
    int injected = 0;
    const std::size_t i = GetParam();
    const ToolProfile& p = *kAllProfiles[i].profile;
    for (const StartCase& s : kStartingSaves) {
        if (!StartsFrom(p, s.start)) continue;
        SCOPED_TRACE(std::string(kAllProfiles[i].name) + ", " + s.name);
        Sweep(p, s.start, &injected);
    }
    std::printf("injected failures: %d\n", injected);
}

TEST_P(FaultSweep, CleanupFailingToo) {
    int pairs = 0;
    int notPutBack = 0;
    const std::size_t i = GetParam();
    const ToolProfile& p = *kAllProfiles[i].profile;
    for (const StartCase& s : kStartingSaves) {
        if (!StartsFrom(p, s.start)) continue;
        SCOPED_TRACE(std::string(kAllProfiles[i].name) + ", " + s.name);
        SweepPairs(p, s.start, &pairs, &notPutBack);
    }
    std::printf("injected failure pairs: %d (save not as it was, a put-back call having failed: %d)\n", pairs,
                notPutBack);
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultSweep, EveryProgram(), ProgramName);

}  // namespace
