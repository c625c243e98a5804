// RESTORE.EXE with every platform call of its run failed in turn, and stopped
// at each in turn (the process died, died inside a write, the power failed):
// the save's bytes from the start of the run stay whole at the save's name or
// at a kept name, the save's name holds nothing but them or the backup's, the
// backup never changes; a failure shows the dialogs its step gives, success
// only once the backup is at the save's name, and a run afterwards ends the job.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facts.h"
#include "profiles.h"
#include "restore_folder.h"
#include "saves.h"
#include "standin.h"
#include "stop_models.h"
#include "every_program.h"

namespace {

struct StartCase {
    const char* name;
    bool save;  // an unlocked save beside the backup; false: the backup alone
};

const StartCase kStarts[] = {
    {"save and backup", true},
    {"backup only", false},
};

// The steps of one game's restore, as its platform calls fall into them.
enum class Step {
    OtherGame,    // another game's look for its backup, which it has not
    FindBackup,   // the look for the backup
    ReadBackup,   // its open, length, block, seek, read and close
    GameCheck,    // the game's executable opened and closed
    FindSave,     // the look for the save
    ReadSave,     // the save read to compare it with the backup
    FindKept,     // the look for the first free kept name
    ReadAgain,    // the save read again once the player said OK
    Keep,         // the kept copy: its temporary made, written, flushed, closed, renamed
    PutBack,      // the backup's temporary made, written, flushed, closed
    Check,        // the save read once more, to be still what was kept
    Replace,      // the temporary put in the save's place
    Make,         // a missing save made from the backup
};

const char* StepName(Step step) {
    static const char* const kNames[] = {"other game", "find backup", "read backup", "game check",
                                         "find save",  "read save",   "find kept",   "read again",
                                         "keep",       "put back",    "check",       "replace",
                                         "make"};
    return kNames[static_cast<int>(step)];
}

struct Phase {
    Step step;
    const char* first;  // its first call and its last
    const char* last;
};

// The step of each call of the undisturbed run over game `game` (index in
// the list), from the phases its calls must fall into in order; empty when
// they do not.
std::vector<Step> StepsOf(std::size_t game, bool checked, bool save, const std::vector<std::string>& calls) {
    std::vector<Phase> phases = {{Step::FindBackup, "exists", "exists"}, {Step::ReadBackup, "open-read", "close"}};
    if (checked) phases.push_back({Step::GameCheck, "fopen", "fclose"});
    phases.push_back({Step::FindSave, "exists", "exists"});
    if (save) {
        phases.insert(phases.end(), {{Step::ReadSave, "open-read", "close"}, {Step::FindKept, "taken", "taken"},
                                     {Step::ReadAgain, "open-read", "close"}, {Step::Keep, "create", "rename"},
                                     {Step::PutBack, "create", "close"}, {Step::Check, "open-read", "close"},
                                     {Step::Replace, "replace", "replace"}});
    } else {
        phases.push_back({Step::Make, "create", "rename"});
    }
    std::vector<Step> steps(game, Step::OtherGame);
    std::size_t at = game;
    for (const Phase& phase : phases) {
        if (at >= calls.size() || calls[at] != phase.first) return {};
        do steps.push_back(phase.step);
        while (calls[at++] != phase.last && at < calls.size());
    }
    while (steps.size() < calls.size()) steps.push_back(Step::OtherGame);
    return steps;
}

// The dialogs of a failed call, by their keys (RestoreFolderTest::DialogText).
// Empty: those of the run without the failure.
using Keys = std::vector<std::string>;
const Keys kUndisturbed = {};

struct DialogsOfFailure {
    Step step;
    const char* call;                     // null: any call of the step
    std::optional<standin::Fault> fault;  // none: failed or cut short alike
    std::optional<bool> save;             // none: from either start
    Keys dialogs;
};

const DialogsOfFailure kDialogsOfFailure[] = {
    // A look that fails finds nothing: no backup where there is one, no file at a kept name.
    {Step::OtherGame, nullptr, {}, {}, kUndisturbed},
    {Step::FindBackup, nullptr, {}, {}, {"no-backup"}},
    // A read cut short is read on; a close after a read is not looked at.
    {Step::ReadBackup, "read", standin::Fault::Short, {}, kUndisturbed},
    {Step::ReadBackup, "close", {}, {}, kUndisturbed},
    {Step::ReadBackup, nullptr, {}, {}, {"backup"}},
    {Step::GameCheck, "fopen", {}, {}, {"folder"}},
    {Step::GameCheck, "fclose", {}, {}, kUndisturbed},
    // A save taken for missing is made as a new file, which its name refuses.
    {Step::FindSave, nullptr, {}, true, {"confirm-missing", "create"}},
    {Step::FindSave, nullptr, {}, false, kUndisturbed},
    {Step::ReadSave, "read", standin::Fault::Short, {}, kUndisturbed},
    {Step::ReadSave, "close", {}, {}, kUndisturbed},
    {Step::ReadSave, nullptr, {}, {}, {"not-kept"}},
    {Step::FindKept, nullptr, {}, {}, kUndisturbed},
    {Step::ReadAgain, "read", standin::Fault::Short, {}, kUndisturbed},
    {Step::ReadAgain, "close", {}, {}, kUndisturbed},
    {Step::ReadAgain, nullptr, {}, {}, {"confirm", "not-kept"}},
    {Step::Keep, nullptr, {}, {}, {"confirm", "not-kept"}},
    {Step::PutBack, nullptr, {}, {}, {"confirm", "not-put-back"}},
    // A save that will not be read back is not replaced; read again, it is still the kept one.
    {Step::Check, "read", standin::Fault::Short, {}, kUndisturbed},
    {Step::Check, "close", {}, {}, kUndisturbed},
    {Step::Check, nullptr, {}, {}, {"confirm", "not-put-back"}},
    {Step::Replace, nullptr, {}, {}, {"confirm", "not-put-back"}},
    {Step::Make, nullptr, {}, {}, {"confirm-missing", "create"}},
};

std::optional<Keys> TabledDialogs(Step step, const std::string& call, standin::Fault fault, bool save) {
    for (const DialogsOfFailure& row : kDialogsOfFailure) {
        if (row.step == step && (!row.call || call == row.call) && (!row.fault || *row.fault == fault) &&
            (!row.save || *row.save == save)) {
            return row.dialogs;
        }
    }
    return std::nullopt;
}

class RestoreSweep : public RestoreFolderTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    struct Start {
        std::string program;
        std::optional<Bytes> save;
        Bytes backup;
    };

    Start StartOf(std::size_t game, bool withSave) const {
        const ToolProfile& p = *kAllProfiles[game].profile;
        const Bytes realistic = StartingSave(p, SaveState::Realistic);
        return {kAllProfiles[game].name, withSave ? AfterRun(p, realistic) : std::nullopt, realistic};
    }

    void LayOut(const Start& s) {
        ASSERT_NO_FATAL_FAILURE(EmptyFolder());
        ASSERT_TRUE(WriteFileBytes(BackupPath(s.program), s.backup));
        if (s.save) {
            ASSERT_TRUE(WriteFileBytes(SavePath(s.program), *s.save));
        }
        const std::string exe = FactsOf(s.program).exe;
        if (!exe.empty()) {
            ASSERT_TRUE(WriteFileBytes(Folder() + exe, {'M', 'Z'}));
        }
        Script();
    }

    // The files of the kept series that are there, with their bytes.
    std::vector<Bytes> KeptFiles(const std::string& program) const {
        std::vector<Bytes> kept;
        for (std::size_t n = 0; n < TheFacts().restore.keptExtensions.size(); ++n) {
            if (auto bytes = ReadFileBytes(KeptPath(program, static_cast<int>(n)))) kept.push_back(*bytes);
        }
        return kept;
    }

    std::vector<std::string> Temporaries(const std::string& program) const {
        std::vector<std::string> found;
        for (const auto& [path, bytes] : FilesOf(program)) {
            const std::string extension = path.substr(path.size() - 3);
            if (extension == "tmp" || (extension[0] == 't' && std::isdigit(static_cast<unsigned char>(extension[1]))))
                found.push_back(path);
        }
        return found;
    }

    // The promise, whatever failed or cut the run off.
    ::testing::AssertionResult Promise(const Start& s) const {
        const std::optional<Bytes> save = ReadFileBytes(SavePath(s.program));
        const std::vector<Bytes> kept = KeptFiles(s.program);
        if (standin::OpenHandles() != 0) return ::testing::AssertionFailure() << "a handle is left open";
        if (standin::LiveAllocations() != 0) return ::testing::AssertionFailure() << "a block is not freed";
        if (ReadFileBytes(BackupPath(s.program)) != s.backup) return ::testing::AssertionFailure() << "the backup changed";
        if (s.save && !save) return ::testing::AssertionFailure() << "the save's name holds nothing";
        if (save && save != s.save && save != s.backup) {
            return ::testing::AssertionFailure() << "the save's name holds neither the save nor the backup";
        }
        for (const Bytes& k : kept) {
            if (k != s.save) return ::testing::AssertionFailure() << "a kept name holds what the save never held";
        }
        if (s.save && save != s.save && kept.empty()) {
            return ::testing::AssertionFailure() << "the save's bytes are at neither its name nor a kept name";
        }
        for (const standin::Dialog& d : standin::Dialogs()) {
            const bool done = d.style == RestoreStyleOf("done") &&
                              (d.text == DialogText(s.program.c_str(), "done", 0) ||
                               d.text == DialogText(s.program.c_str(), "done-missing", 0));
            if (done && (save != s.backup || (s.save && kept.empty()))) {
                return ::testing::AssertionFailure() << "success shown, the backup is not put back";
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult ShowedDialogs(const Start& s, const Keys& keys) const {
        const auto& dialogs = standin::Dialogs();
        bool same = dialogs.size() == keys.size();
        for (std::size_t i = 0; same && i < keys.size(); ++i) {
            const char* program = keys[i] == "no-backup" ? nullptr : s.program.c_str();
            same = dialogs[i].caption == Caption(program) && dialogs[i].text == DialogText(program, keys[i], 0) &&
                   dialogs[i].style == DialogStyle(keys[i]);
        }
        if (same) return ::testing::AssertionSuccess();
        std::string want;
        for (const std::string& key : keys) want += key + " ";
        return ::testing::AssertionFailure() << "dialogs expected: " << want << "shown: " << standin::DescribeDialogs();
    }
};

TEST_P(RestoreSweep, EveryCallFailedInTurn) {
    int injected = 0;
    const std::size_t game = GetParam();
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(std::string(kAllProfiles[game].name) + ", " + c.name);
        const Start s = StartOf(game, c.save);
        const Keys undisturbed = c.save ? Keys{"confirm", "done"} : Keys{"confirm-missing", "done-missing"};
        ASSERT_NO_FATAL_FAILURE(LayOut(s));
        ASSERT_EQ(RunRestore(), 0) << standin::DescribeDialogs();
        ASSERT_TRUE(ShowedDialogs(s, undisturbed));
        const std::vector<std::string> calls = standin::Calls();
        const std::vector<Step> steps = StepsOf(game, kAllGames[game]->gameCheck.exeName, c.save, calls);
        ASSERT_EQ(steps.size(), calls.size()) << "the calls are not the steps of a restore";

        for (int index = 1; index <= static_cast<int>(calls.size()); ++index) {
            const std::string& name = calls[static_cast<std::size_t>(index - 1)];
            std::vector<standin::Fault> faults = {standin::Fault::Fail};
            if (name == "read" || name == "write") faults.push_back(standin::Fault::Short);
            for (standin::Fault fault : faults) {
                const Step step = steps[static_cast<std::size_t>(index - 1)];
                SCOPED_TRACE("call " + std::to_string(index) + " (" + name +
                             (fault == standin::Fault::Short ? ", cut short" : ", failed") + ") in step " +
                             StepName(step));
                ASSERT_NO_FATAL_FAILURE(LayOut(s));
                standin::FailCall(index, fault);
                const int code = RunRestore();
                ++injected;
                ASSERT_TRUE(standin::Injected()) << "the run took another path before the call";
                ASSERT_TRUE(Promise(s));
                const std::optional<Keys> tabled = TabledDialogs(step, name, fault, c.save);
                ASSERT_TRUE(tabled.has_value()) << "no dialogs tabled for this call";
                const Keys& want = tabled->empty() ? undisturbed : *tabled;
                ASSERT_TRUE(ShowedDialogs(s, want));
                const bool done = want.back() == "done" || want.back() == "done-missing";
                ASSERT_EQ(code, done ? 0 : 1);
                // A run that failed leaves the save as it was; one whose removal failed may keep its temporary.
                if (!done) {
                    ASSERT_EQ(ReadFileBytes(SavePath(s.program)), s.save) << "the save changed, yet no success";
                }
                if (name != "remove") {
                    ASSERT_TRUE(Temporaries(s.program).empty()) << "a temporary is left behind";
                }
            }
        }
    }
    std::printf("injected failures: %d\n", injected);
}

TEST_P(RestoreSweep, EveryCallStoppedInTurn) {
    int points = 0;
    const std::size_t game = GetParam();
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(std::string(kAllProfiles[game].name) + ", " + c.name);
        const Start s = StartOf(game, c.save);
        ASSERT_NO_FATAL_FAILURE(LayOut(s));
        ASSERT_EQ(RunRestore(), 0) << standin::DescribeDialogs();
        const std::vector<std::string> calls = standin::Calls();

        for (const ModelCase& m : kModels) {
            for (int index = 1; index <= static_cast<int>(calls.size()); ++index) {
                const std::string& name = calls[static_cast<std::size_t>(index - 1)];
                if (m.writesOnly && name != "write") continue;
                SCOPED_TRACE(std::string(m.name) + " at call " + std::to_string(index) + " (" + name + ")");
                ASSERT_NO_FATAL_FAILURE(LayOut(s));
                standin::StopAt(index, m.stop);
                RunRestore();
                ++points;
                ASSERT_TRUE(standin::Injected()) << "the run took another path before the call";
                ASSERT_TRUE(Promise(s));

                // A run afterwards puts the backup back, keeping whatever the save's name held,
                // and leaves the stopped run's temporaries as they were.
                const std::vector<std::string> leftovers = Temporaries(s.program);
                Script();
                ASSERT_EQ(RunRestore(), 0) << "the next run: " << standin::DescribeDialogs();
                ASSERT_EQ(ReadFileBytes(SavePath(s.program)), s.backup) << "the next run did not put it back";
                ASSERT_TRUE(Promise(s)) << "after the next run";
                ASSERT_EQ(Temporaries(s.program), leftovers) << "the next run left or removed a temporary";
                if (s.save) {
                    ASSERT_FALSE(KeptFiles(s.program).empty()) << "the save is kept nowhere";
                }
            }
        }
    }
    std::printf("crash points: %d\n", points);
}

INSTANTIATE_TEST_SUITE_P(Programs, RestoreSweep, EveryProgram(), ProgramName);

}  // namespace
