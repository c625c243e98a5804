// Whole runs through the scripted platform, on real files in a temporary folder:
// the dialogs with caption, text and style, the exit code and the file's bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "profiles.h"
#include "saves.h"
#include "standin.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The texts as a player reads them; this file is compiled to code page 932 too.
constexpr char kConfirm[] = "【おまけ】を１００％に改造しても宜しいですか？";
constexpr char kDone[] = "【おまけ】を１００％に改造しました。";
constexpr char kNoWorkArea[] = "作業領域の確保に失敗しました。";
constexpr char kOpenFailed[] = "ファイルのオープンに失敗しました。";
constexpr char kReadFailed[] = "ファイルの読み込みに失敗しました。";
constexpr char kWriteFailed[] = "ファイルの書き込みに失敗しました。";
constexpr char kNoRoom[] = "フラグの空きが足りないため、改造を中止しました。";
constexpr char kPathTooLong[] = "保存先のパスが長すぎます。";
constexpr char kFolderCheck[] = "フォルダの確認に失敗しました。";
constexpr char kCreateFailed[] = "";  // stands for the profile's own create-failure text

struct Dlg {
    const char* text;
    unsigned style;
};
constexpr Dlg kAsk{kConfirm, 0x21};
constexpr Dlg kOk{kDone, 0x40};
constexpr Dlg Err(const char* text) { return {text, 0x10}; }

enum class Where { Saves, CurrentDir, DriveRoot, LongDir, Nowhere };
enum class Exe { Present, Absent, ReadOnly };
enum class Outcome { Merged, Unchanged, Absent, FreshMerged };

struct RunCase {
    const char* name;
    const ToolProfile* profile;
    std::optional<std::string> saveDir;  // the INI value; none: the lookup yields its fallback
    Where saveAt;
    SaveState content;
    std::vector<Dlg> dialogs;
    int exit;
    Outcome outcome;
    std::vector<int> answers = {};
    const char* failCall = nullptr;  // the platform operation to fail, and which of its calls
    int occurrence = 1;
    standin::Fault fault = standin::Fault::Fail;
    bool saveReadOnly = false;
    Exe exe = Exe::Present;
};

const std::string kLongDir(244, 'd');  // "C:\" and 244 bytes: 247, the longest that fits

const RunCase kCases[] = {
    // Where the save file is looked for.
    {"SaveDir names the folder", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic, {kAsk, kOk}, 0,
     Outcome::Merged},
    {"no INI value: the current folder", &kPlorixcgProfile, std::nullopt, Where::CurrentDir, SaveState::Realistic,
     {kAsk, kOk}, 0, Outcome::Merged},
    {"a value reading 'no data' is no value", &kYeldcgProfile, "no data", Where::CurrentDir, SaveState::Realistic,
     {kAsk, kOk}, 0, Outcome::Merged},
    {"trailing backslash doubles the separator", &kNubicgProfile, "C:\\saves\\", Where::Saves,
     SaveState::Realistic, {kAsk, kOk}, 0, Outcome::Merged},
    {"empty value: root of the current drive", &kPlorixcgProfile, "", Where::DriveRoot, SaveState::Realistic,
     {kAsk, kOk}, 0, Outcome::Merged},
    {"247-byte SaveDir still fits", &kPlorixcgProfile, "C:\\" + kLongDir, Where::LongDir, SaveState::Realistic,
     {kAsk, kOk}, 0, Outcome::Merged},
    {"248-byte SaveDir is refused", &kPlorixcgProfile, "C:\\" + kLongDir + "e", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kPathTooLong)}, 1, Outcome::Unchanged},
    {"a value the lookup cut is refused", &kRago2cgProfile, "C:\\" + std::string(300, 'x'), Where::Saves,
     SaveState::Realistic, {kAsk, Err(kPathTooLong)}, 1, Outcome::Unchanged},
    {"247 bytes fit with the executable's name too", &kRagocgProfile, "C:\\" + kLongDir, Where::LongDir,
     SaveState::Realistic, {kAsk, kOk}, 0, Outcome::Merged},

    // The confirmation and the save file's own state.
    {"cancel touches nothing", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic, {kAsk}, 1,
     Outcome::Unchanged, {2}},
    {"folder without the save", &kPlorixcgProfile, "C:\\saves", Where::Nowhere, SaveState::Absent,
     {kAsk, Err(kOpenFailed)}, 1, Outcome::Absent},
    {"read-only save is not opened", &kYeldcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kOpenFailed)}, 1, Outcome::Unchanged, {}, nullptr, 1, standin::Fault::Fail, true},
    {"short save grows to the window's end", &kNubicgProfile, "C:\\saves", Where::Saves, SaveState::Short,
     {kAsk, kOk}, 0, Outcome::Merged},
    {"save shorter than the window's offset", &kPlorixcgProfile, "C:\\saves", Where::Saves,
     SaveState::ShorterThanOffset, {kAsk, kOk}, 0, Outcome::Merged},
    {"more flags to keep than free rows: nothing written", &kPlorixcgProfile, "C:\\saves", Where::Saves,
     SaveState::TooManyToCarry, {kAsk, Err(kNoRoom)}, 1, Outcome::Unchanged},

    // Every platform call that can fail, and what the player is told.
    {"first buffer not available", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kNoWorkArea)}, 1, Outcome::Unchanged, {}, "alloc", 1},
    {"second buffer not available", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kNoWorkArea)}, 1, Outcome::Unchanged, {}, "alloc", 2},
    {"open fails", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic, {kAsk, Err(kOpenFailed)}, 1,
     Outcome::Unchanged, {}, "open", 1},
    {"length unknown", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kReadFailed)}, 1, Outcome::Unchanged, {}, "length", 1},
    {"seek before the read fails", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kReadFailed)}, 1, Outcome::Unchanged, {}, "seek", 1},
    {"read fails", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic, {kAsk, Err(kReadFailed)}, 1,
     Outcome::Unchanged, {}, "read", 1},
    {"a short read is read on", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic, {kAsk, kOk}, 0,
     Outcome::Merged, {}, "read", 1, standin::Fault::Short},
    {"seek before the write fails", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kWriteFailed)}, 1, Outcome::Unchanged, {}, "seek", 3},
    {"write fails", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic, {kAsk, Err(kWriteFailed)},
     1, Outcome::Unchanged, {}, "write", 2},
    {"window not flushed to the disk: put back", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kWriteFailed)}, 1, Outcome::Unchanged, {}, "commit", 2},
    {"short write is put back", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kWriteFailed)}, 1, Outcome::Unchanged, {}, "write", 2, standin::Fault::Short},
    {"short write on a short save: length put back", &kPlorixcgProfile, "C:\\saves", Where::Saves,
     SaveState::Short, {kAsk, Err(kWriteFailed)}, 1, Outcome::Unchanged, {}, "write", 2, standin::Fault::Short},
    {"close fails after the report", &kPlorixcgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, kOk}, 0, Outcome::Merged, {}, "close", 2},

    // The game check and the fresh save file.
    {"checked game, existing save", &kRago2cgProfile, "C:\\saves", Where::Saves, SaveState::Realistic, {kAsk, kOk},
     0, Outcome::Merged},
    {"missing executable", &kRago2cgProfile, "C:\\saves", Where::Saves, SaveState::Absent,
     {kAsk, Err(kFolderCheck)}, 1, Outcome::Absent, {}, nullptr, 1, standin::Fault::Fail, false, Exe::Absent},
    {"read-only executable: save neither made nor opened", &kRagocgProfile, "C:\\saves", Where::Saves,
     SaveState::Realistic, {kAsk, Err(kFolderCheck)}, 1, Outcome::Unchanged, {}, nullptr, 1,
     standin::Fault::Fail, false, Exe::ReadOnly},
    {"missing save made from the template and merged", &kRagocgProfile, "C:\\saves", Where::Saves,
     SaveState::Absent, {kAsk, kOk}, 0, Outcome::FreshMerged},
    {"missing save made in the current folder", &kRago2cgProfile, std::nullopt, Where::CurrentDir,
     SaveState::Absent, {kAsk, kOk}, 0, Outcome::FreshMerged},
    {"short existing save is not rebuilt", &kRago2cgProfile, "C:\\saves", Where::Saves, SaveState::Short,
     {kAsk, kOk}, 0, Outcome::Merged},
    {"read-only existing save is left alone", &kRagocgProfile, "C:\\saves", Where::Saves, SaveState::Realistic,
     {kAsk, Err(kCreateFailed), Err(kOpenFailed)}, 1, Outcome::Unchanged, {}, nullptr, 1,
     standin::Fault::Fail, true},
    {"save cannot be made", &kRagocgProfile, "C:\\saves", Where::Saves, SaveState::Absent,
     {kAsk, Err(kCreateFailed), Err(kOpenFailed)}, 1, Outcome::Absent, {}, "create", 1},
    {"disk full while making the save: no partial file", &kRago2cgProfile, "C:\\saves", Where::Saves,
     SaveState::Absent, {kAsk, Err(kCreateFailed), Err(kOpenFailed)}, 1, Outcome::Absent, {}, "write", 1, standin::Fault::Short},
    {"fresh save not flushed to the disk", &kRagocgProfile, "C:\\saves", Where::Saves, SaveState::Absent,
     {kAsk, Err(kCreateFailed), Err(kOpenFailed)}, 1, Outcome::Absent, {}, "commit", 1},
    {"fresh save fails at its close", &kRagocgProfile, "C:\\saves", Where::Saves, SaveState::Absent,
     {kAsk, Err(kCreateFailed), Err(kOpenFailed)}, 1, Outcome::Absent, {}, "close", 1},
};

class Run : public TempFolderTest {
protected:
    std::string Folder(Where where) const {
        switch (where) {
            case Where::Saves: return top_ + "/c/saves";
            case Where::CurrentDir: return top_ + "/c/cwd";
            case Where::DriveRoot: return top_ + "/c";
            case Where::LongDir: return top_ + "/c/" + kLongDir;
            case Where::Nowhere: break;
        }
        return top_ + "/c/saves";
    }
};

TEST_F(Run, CaseTable) {
    for (const RunCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolProfile& p = *c.profile;
        fs::remove_all(top_ + "/c");
        for (Where w : {Where::Saves, Where::CurrentDir, Where::LongDir}) fs::create_directories(Folder(w));

        const std::string folder = Folder(c.saveAt);
        const std::string save = folder + "/" + p.saveFileName;
        const Bytes before = StartingSave(p, c.content);
        if (c.content != SaveState::Absent) {
            ASSERT_TRUE(WriteFileBytes(save, before));
        }
        const std::string exe = p.gameCheck ? folder + "/" + p.gameCheck->exeName : "";
        if (p.gameCheck && c.exe != Exe::Absent) {
            ASSERT_TRUE(WriteFileBytes(exe, {'M', 'Z'}));
        }

        standin::Reset(top_ + "/c", top_ + "/c/cwd");
        standin::AnswerDialogs(c.answers);
        standin::SetIniValue(c.saveDir);
        if (c.failCall) standin::FailCall(c.failCall, c.occurrence, c.fault);
        if (c.saveReadOnly) standin::DenyWrite(save);
        if (c.exe == Exe::ReadOnly) standin::DenyWrite(exe);

        EXPECT_EQ(RunUnlock(p), c.exit);

        const auto& seen = standin::Dialogs();
        ASSERT_EQ(seen.size(), c.dialogs.size()) << standin::DescribeDialogs();
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const char* want = c.dialogs[i].text == kCreateFailed ? p.freshFile->createFailedText : c.dialogs[i].text;
            EXPECT_EQ(seen[i].caption, p.caption) << "dialog " << i;
            EXPECT_EQ(seen[i].text, want) << "dialog " << i;
            EXPECT_EQ(seen[i].style, c.dialogs[i].style) << "dialog " << i;
        }
        if (c.failCall) {
            EXPECT_TRUE(standin::Injected()) << "the failure was never reached";
        }
        EXPECT_EQ(standin::OpenHandles(), 0);
        EXPECT_EQ(standin::LiveAllocations(), 0);

        const std::optional<Bytes> after = ReadFileBytes(save);
        switch (c.outcome) {
            case Outcome::Merged: EXPECT_EQ(after, AfterRun(p, before)); break;
            case Outcome::Unchanged: EXPECT_EQ(after, before); break;
            case Outcome::Absent: EXPECT_FALSE(after.has_value()) << "a save file was made"; break;
            case Outcome::FreshMerged: EXPECT_EQ(after, AfterRun(p, FreshSave(p))); break;
        }
    }
}

// The lookup's arguments, and that a cancel ends the run before any of it.
TEST_F(Run, LookupAndCancel) {
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        const ToolProfile& p = *kAllProfiles[i].profile;
        SCOPED_TRACE(kAllProfiles[i].name);
        standin::Reset(top_, top_);
        standin::AnswerDialogs({1, 1});
        RunUnlock(p);
        ASSERT_EQ(standin::Lookups().size(), 1u);
        const standin::Lookup& l = standin::Lookups()[0];
        EXPECT_EQ(l.section, p.iniSection);
        EXPECT_EQ(l.key, "SaveDir");
        EXPECT_EQ(l.fallback, "no data");
        EXPECT_EQ(l.file, "TAVILOJP.INI");
        EXPECT_EQ(l.size, 260u);

        for (int answer : {2, 0}) {
            standin::Reset(top_, top_);
            standin::AnswerDialogs({answer});
            EXPECT_EQ(RunUnlock(p), 1);
            EXPECT_EQ(standin::Dialogs().size(), 1u);
            EXPECT_TRUE(standin::Lookups().empty());
            EXPECT_TRUE(standin::Calls().empty());
        }
    }
}

// The game check looks before anything else touches the save.
TEST_F(Run, GameCheckComesFirst) {
    fs::create_directories(top_ + "/saves");
    WriteFileBytes(top_ + "/saves/RAGOMI2.EXE", {'M', 'Z'});
    standin::Reset(top_, top_);
    standin::SetIniValue("C:\\saves");
    EXPECT_EQ(RunUnlock(kRago2cgProfile), 0);
    const std::vector<std::string> want = {"alloc", "alloc", "fopen", "fclose", "fopen", "exists"};
    const auto& calls = standin::Calls();
    ASSERT_GE(calls.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6), want);
}

}  // namespace
