// The five profiles against the games' facts (support/facts.ini, typed in
// from the games' save layouts): a slip in any row, field or text of a
// profile fails here, under the program's name and the field's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "facts.h"
#include "profiles.h"
#include "sha256.h"

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
        out += b;
    }
    return out;
}
std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }
std::string Hex(const std::string& s) { return Hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

std::string Str(const char* s) { return s ? s : ""; }

class ProfileFacts : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfileFacts, EveryField) {
    const ProgramFacts& f = FactsOf(GetParam());
    const ToolProfile* found = FindProfile(f.name.c_str());
    ASSERT_NE(found, nullptr) << "no profile for " << f.name;
    const ToolProfile& p = *found;

    EXPECT_EQ(Hex(Str(p.caption)), Hex(f.caption)) << "caption";
    const GameFacts& g = p.game;
    EXPECT_EQ(Hex(Str(g.title)), Hex(f.title)) << "title";
    EXPECT_EQ(Str(g.iniSection), f.section) << "section";
    EXPECT_EQ(Str(g.saveFileName), f.save) << "save";
    EXPECT_EQ(Str(g.gameCheck.exeName), f.exe) << "exe";
    EXPECT_EQ(p.window.offset, f.offset) << "offset";
    EXPECT_EQ(p.window.count, f.records) << "records";
    EXPECT_EQ(p.window.layout, f.layout) << "layout";
    EXPECT_EQ(Hex(p.setValue.bytes, ValueSize(p.window.layout)), Hex(f.setValue)) << "set_value";

    std::string rules;
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        const SkipRule& rule = p.skipRules.rules[r];
        rules += (r ? " | " : "") + std::string(rule.prefix, rule.length) + (rule.marker ? " +marker" : "");
        EXPECT_EQ(rule.length, std::strlen(rule.prefix)) << "skip rule " << r << ": length is the prefix's";
    }
    std::string want;
    for (std::size_t r = 0; r < f.skip.size(); ++r) {
        want += (r ? " | " : "") + f.skip[r].prefix + (f.skip[r].marker ? " +marker" : "");
    }
    EXPECT_EQ(rules, want) << "skip";

    const std::string carry = p.carryRule ? std::string(p.carryRule->prefix, p.carryRule->length) + " " +
                                                std::to_string(p.carryRule->row)
                                          : "";
    EXPECT_EQ(carry, f.carry ? f.carry->prefix + " " + std::to_string(f.carry->row) : "") << "carry";
    if (p.carryRule) {
        EXPECT_EQ(p.carryRule->length, std::strlen(p.carryRule->prefix)) << "carry length";
    }
    EXPECT_EQ(p.nameCopy, f.nameCopy) << "name_copy";

    const FreshFileTemplate* fresh = p.freshFile;
    EXPECT_EQ(fresh ? fresh->size : 0u, f.freshSize) << "fresh_size";
    EXPECT_EQ(fresh ? Hex(fresh->leadingBytes, fresh->leadingCount) : "", Hex(f.freshLeading)) << "fresh_leading";
    EXPECT_EQ(Hex(fresh ? Str(fresh->createFailedText) : ""), Hex(f.createFailed)) << "create_failed";

    EXPECT_EQ(p.unlockTable.count, f.rows) << "rows";
    std::string names;
    for (std::size_t i = 0; i < p.unlockTable.count; ++i) names += TableName(p.unlockTable, i) + std::string(1, '\0');
    EXPECT_EQ(Sha256Hex(names), f.tableSha256) << "table_sha256: a row differs from the game's list";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProfileFacts, ::testing::ValuesIn(TheFacts().programs),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

// The build's list (tools/programs.txt) and the facts' [programs], typed apart:
// every program built has its facts, every program in the facts is built.
TEST(Profiles, OneSectionPerProgram) {
    std::vector<std::string> built;
    for (std::size_t i = 0; i < kAllProfileCount; ++i) built.push_back(kAllProfiles[i].name);
    const std::vector<std::string>& typed = TheFacts().programs;
    auto lacks = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) == list.end();
    };
    for (const std::string& name : built) {
        EXPECT_FALSE(lacks(typed, name)) << name << " is built but not among the [programs] of facts.ini";
    }
    for (const std::string& name : typed) {
        EXPECT_FALSE(lacks(built, name)) << name << " is in the facts but not in tools/programs.txt";
    }
    EXPECT_EQ(built, typed) << "the release zip and the tests take the programs in one order";
}

// Known answers for what the facts reader makes of its UTF-8: the bytes the
// games show, typed in as hex, and the digest of a two-name table.
TEST(FactsReader, KnownAnswers) {
    struct Case {
        const char* program;
        const char* captionHex;
    };
    static const Case kCases[] = {
        {"PLORIXCG", "82 6f 82 64 82 6b 82 6e 82 71 82 68 82 77 20 82 a8 82 dc 82 af 20 82 50 82 4f 82 4f 81 93"},
        {"RAGO2CG", "83 89 83 53 83 7e 83 69 82 51 20 82 a8 82 dc 82 af 20 82 50 82 4f 82 4f 81 93"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Hex(FactsOf(c.program).caption), c.captionHex) << c.program;
    EXPECT_EQ(Hex(FactsOf("RAGOCG").createFailed),
              "22 72 61 67 6f 63 6f 6e 2e 73 61 76 22 82 cc 8d ec 90 ac 82 c9 8e b8 94 73 82 b5 82 dc 82 b5 82 bd 81 42");
    // sha256sum over "@A\0@B\0" and over nothing.
    EXPECT_EQ(Sha256Hex(std::string("@A\0@B\0", 6)), "b2adda0d76852c291a7e342624a9d35a62ee1afccc8afdf825bd999f43dc8000");
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
