// Every caption and text a program shows must reach the player the same under
// any system code page: the Windows side converts it from code page 932 into a
// buffer of kLongestDialogText + 1 UTF-16 units and falls back to the system's
// code page when that fails. So each one must fit and be valid code page 932.
// The shared texts are the facts' (run_test holds every dialog the engine shows
// to them); captions and create-failure texts are the profiles' own bytes; the
// restore's texts the facts', with each game's file names (restore_test holds
// the restore's dialogs to them).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "facts.h"
#include "platform.h"
#include "profiles.h"

namespace {

// UTF-16 units of `bytes` read as code page 932, or -1 when they are not
// (a cut double-byte character, a byte no character begins with).
long Cp932Units(const std::string& bytes) {
    std::string utf16;
    return Recode(bytes, "CP932", "UTF-16LE", &utf16) ? static_cast<long>(utf16.size() / 2) : -1;
}

struct Shown {
    std::string where;
    std::string bytes;
};

std::vector<Shown> EveryText() {
    std::vector<Shown> all;
    for (const auto& [key, text] : TheFacts().texts) all.push_back({"shared text " + key, text});
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        const ToolProfile& p = *kAllProfiles[i].profile;
        const std::string name = kAllProfiles[i].name;
        all.push_back({name + " caption", p.caption});
        if (p.freshFile) all.push_back({name + " create-failure text", p.freshFile->createFailedText});
        // RESTORE.EXE's texts as it shows them for this game, its file names filled in.
        const ProgramFacts& f = FactsOf(name);
        const std::string stem = f.save.substr(0, f.save.size() - 3);
        all.push_back({name + " restore caption", f.title + " " + TheFacts().restore.caption});
        for (const auto& [key, text] : TheFacts().restore.texts) {
            all.push_back({name + " restore text " + key,
                           RestoreText(key, stem + "bak", stem + TheFacts().restore.keptExtensions.back(), f.save)});
        }
    }
    return all;
}

TEST(DialogText, EveryTextFitsAndIsCodePage932) {
    for (const Shown& s : EveryText()) {
        SCOPED_TRACE(s.where);
        EXPECT_FALSE(s.bytes.empty());
        EXPECT_LE(s.bytes.size(), kLongestDialogText) << "bytes";
        const long units = Cp932Units(s.bytes);
        EXPECT_GT(units, 0) << "not code page 932";
        EXPECT_LE(units, static_cast<long>(kLongestDialogText)) << "UTF-16 units";
    }
}

// The check itself: what it must refuse, so a passing run above means something.
struct CheckCase {
    const char* name;
    std::string bytes;
    long units;  // -1: not code page 932
};

const CheckCase kChecks[] = {
    {"a kana is one unit", "\x82\xa0", 1},
    {"0x5C as trail byte stays one character", "\x95\x5c", 1},
    {"a lead byte without its trail", "\x83", -1},
    {"a byte no character begins with", "\xa0", -1},
    {"a lead byte before a byte that cannot trail", "\x82\x20", -1},
};

TEST(DialogText, CheckRefusesWhatIsNotCodePage932) {
    for (const CheckCase& c : kChecks) EXPECT_EQ(Cp932Units(c.bytes), c.units) << c.name;
}

}  // namespace
