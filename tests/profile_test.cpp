// The five profiles against the games' save layouts: a transcription slip in
// a table or a window shows here, not in a player's save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "profiles.h"

namespace {

struct ProfileFacts {
    const ToolProfile* profile;
    std::size_t rows;     // T
    std::size_t records;  // N
    std::uint32_t offset;
    std::size_t windowBytes;
    std::vector<std::pair<std::size_t, const char*>> spotRows;
    const char* captionHex;  // code page 932 bytes as the game shows them
};

const ProfileFacts kFacts[] = {
    {&kPlorixcgProfile, 236, 512, 14, 16384,
     {{0, "@END_CG001"}, {55, "@END_CG053E"}, {216, "@END_CG171"}, {217, "@END_NO01"}, {235, "@END_NO19"}},
     "82 6f 82 64 82 6b 82 6e 82 71 82 68 82 77 20 82 a8 82 dc 82 af 20 82 50 82 4f 82 4f 81 93"},
    {&kYeldcgProfile, 121, 512, 8, 16384,
     {{0, "@end_cg_cg001"}, {11, "@end_cg_cg013a"}, {39, "@end_cg_hcg001"}, {116, "@end_okazu_10"},
      {120, "@end_oka_exist"}},
     "82 78 82 64 82 6b 82 63 20 82 a8 82 dc 82 af 20 82 50 82 4f 82 4f 81 93"},
    {&kNubicgProfile, 94, 511, 46, 16352,
     {{0, "@END_C_FENO01"}, {25, "@END_C_PENO91"}, {57, "@END_C_SO1"}, {72, "@END_C_WISTRA02"},
      {93, "@END_C_ODRA_END"}},
     "83 6b 83 72 83 89 20 82 a8 82 dc 82 af 20 82 50 82 4f 82 4f 81 93"},
    {&kRagocgProfile, 87, 128, 10, 2048,
     {{0, "@END_PICT_01"}, {3, "@END_PICT_02B"}, {26, "@END_PICT_24P"}, {78, "@END_ING1"}, {86, "@END_FINAL"}},
     "83 89 83 53 83 7e 83 69 20 82 a8 82 dc 82 af 20 82 50 82 4f 82 4f 81 93"},
    {&kRago2cgProfile, 125, 512, 14, 16384,
     {{0, "@END_PICT01"}, {102, "@END_PICT97"}, {103, "@END_OKAZU_TORKA_1"}, {114, "@CHK_QXM_END"},
      {124, "@END_11_2"}},
     "83 89 83 53 83 7e 83 69 82 51 20 82 a8 82 dc 82 af 20 82 50 82 4f 82 4f 81 93"},
};

std::string Hex(const char* s, std::size_t n) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", static_cast<unsigned char>(s[i]));
        out += b;
    }
    return out;
}

TEST(Profiles, MatchTheGames) {
    for (const ProfileFacts& f : kFacts) {
        const ToolProfile& p = *f.profile;
        SCOPED_TRACE(p.saveFileName);
        EXPECT_EQ(p.unlockTable.count, f.rows);
        EXPECT_EQ(p.window.count, f.records);
        EXPECT_EQ(p.window.offset, f.offset);
        EXPECT_EQ(WindowSize(p.window), f.windowBytes);
        for (const auto& [row, name] : f.spotRows) EXPECT_STREQ(TableName(p.unlockTable, row), name) << "row " << row;
        EXPECT_EQ(Hex(p.caption, std::strlen(p.caption)), f.captionHex);
    }
}

// The fresh-file templates: size, leading bytes, and a 35-byte failure text.
TEST(Profiles, FreshFileTemplates) {
    const FreshFileTemplate& rago = *kRagocgProfile.freshFile;
    EXPECT_EQ(rago.size, 2058u);
    EXPECT_EQ(Hex(reinterpret_cast<const char*>(rago.leadingBytes), rago.leadingCount),
              "2e 83 89 83 53 83 7e 00 01 00");
    const FreshFileTemplate& rago2 = *kRago2cgProfile.freshFile;
    EXPECT_EQ(rago2.size, 16398u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rago2.leadingBytes), rago2.leadingCount), ".QXM2TB");
    for (const FreshFileTemplate* t : {&rago, &rago2}) {
        EXPECT_EQ(std::strlen(t->createFailedText), 35u);
        EXPECT_EQ(t->createFailedText[0], '"');
        EXPECT_EQ(t->createFailedText[12], '"');
    }
    EXPECT_EQ(std::strncmp(kRagocgProfile.freshFile->createFailedText + 1, "ragocon.sav", 11), 0);
    EXPECT_EQ(std::string(kRagocgProfile.gameCheck->exeName), "WRAGOMI.EXE");
    EXPECT_EQ(std::string(kRago2cgProfile.gameCheck->exeName), "RAGOMI2.EXE");
    EXPECT_EQ(kPlorixcgProfile.gameCheck, nullptr);
}

}  // namespace
