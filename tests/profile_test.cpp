// The five profiles against the games' facts (support/facts.ini, typed in
// from the games' save layouts): a slip in any row, field or text of a
// profile fails here, under the program's name and the field's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "facts.h"
#include "profiles.h"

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
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// One key where profile and facts disagree, named as a newcomer looks for it:
// the program's profile.cpp, then facts.ini's section and key, then both values.
std::string Differs(const ProgramFacts& f, const std::string& key, const std::string& expected,
                    const std::string& found) {
    return "tools/" + f.name + "/profile.cpp against " + kFactsFile + " [" + f.name + "] " + key + ": expected " +
           expected + " (the facts), found " + found + " (the profile)";
}

// Every key of the program's facts that the profile does not match, each
// named by Differs; the table by its first row that differs.
std::vector<std::string> Mismatches(const ToolProfile& p, const ProgramFacts& f) {
    std::vector<std::string> out;
    auto check = [&](const std::string& key, const std::string& expected, const std::string& found) {
        if (expected != found) out.push_back(Differs(f, key, expected, found));
    };
    check("caption", Hex(f.caption), Hex(Str(p.caption)));
    check("title", Hex(f.title), Hex(Str(p.game.title)));
    check("section", f.section, Str(p.game.iniSection));
    check("save", f.save, Str(p.game.saveFileName));
    check("exe", f.exe, Str(p.game.gameCheck.exeName));
    check("offset", std::to_string(f.offset), std::to_string(p.window.offset));
    check("records", std::to_string(f.records), std::to_string(p.window.count));
    check("layout", f.layout == RecordLayout::Wide ? "wide" : "narrow",
          p.window.layout == RecordLayout::Wide ? "wide" : "narrow");
    check("set_value", Hex(f.setValue), Hex(p.setValue.bytes, ValueSize(p.window.layout)));

    std::string rules;
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        const SkipRule& rule = p.skipRules.rules[r];
        rules += (r ? " | " : "") + std::string(rule.prefix, rule.length) + (rule.marker ? " +marker" : "");
        if (rule.length != std::strlen(rule.prefix)) {
            out.push_back("tools/" + f.name + "/profile.cpp: skip rule " + std::to_string(r) +
                          ": its length is not its prefix's (write it with PrefixRule)");
        }
    }
    std::string want;
    for (std::size_t r = 0; r < f.skip.size(); ++r) {
        want += (r ? " | " : "") + f.skip[r].prefix + (f.skip[r].marker ? " +marker" : "");
    }
    check("skip", want, rules);

    // The table row by row: the first that differs names both files and its line.
    const UnlockTable& t = p.unlockTable;
    const std::string list = std::string(kFactsFile).substr(0, std::string(kFactsFile).rfind('/') + 1) + f.tableFile;
    for (std::size_t i = 0; i < std::max(f.table.size(), t.count); ++i) {
        const std::string expected = i < f.table.size() ? Quoted(f.table[i]) : "no row (the list ends)";
        const std::string found = i < t.count ? Quoted(TableName(t, i)) : "no row (kNames ends)";
        if (expected == found) continue;
        out.push_back(Differs(f, "table = " + f.tableFile, expected, found) + ", at row " + std::to_string(i) +
                      " (" + list + " line " + std::to_string(i + 1) + ", kNames[" + std::to_string(i) + "]); " +
                      std::to_string(f.table.size()) + " rows in the facts, " + std::to_string(t.count) +
                      " in the profile");
        break;
    }

    const std::string carry = p.carryRule ? std::string(p.carryRule->prefix, p.carryRule->length) + " at row " +
                                                std::to_string(p.carryRule->row)
                                          : "none";
    check("carry", f.carry ? f.carry->prefix + " at row " + std::to_string(f.carry->row) : "none", carry);
    if (p.carryRule && p.carryRule->length != std::strlen(p.carryRule->prefix)) {
        out.push_back("tools/" + f.name + "/profile.cpp: the carry rule's length is not its prefix's (write it with Carry)");
    }
    check("name_copy", f.nameCopy == NameCopy::WholeField ? "whole" : "terminator",
          p.nameCopy == NameCopy::WholeField ? "whole" : "terminator");

    const FreshFileTemplate* fresh = p.freshFile;
    check("fresh_size", std::to_string(f.freshSize), std::to_string(fresh ? fresh->size : 0u));
    check("fresh_leading", Hex(f.freshLeading), fresh ? Hex(fresh->leadingBytes, fresh->leadingCount) : "");
    check("create_failed", Hex(f.createFailed), Hex(fresh ? Str(fresh->createFailedText) : ""));
    return out;
}

class ProfileFacts : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfileFacts, EveryField) {
    const ProgramFacts& f = FactsOf(GetParam());
    const ToolProfile* found = FindProfile(f.name.c_str());
    ASSERT_NE(found, nullptr) << "no profile for " << f.name;
    for (const std::string& m : Mismatches(*found, f)) ADD_FAILURE() << m;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProfileFacts, ::testing::ValuesIn(TheFacts().programs),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

// What ProfileFacts says after the edits a newcomer makes, one side changed
// and the other not yet: the file, the section and key, the row, both values.
struct EditCase {
    const char* name;
    std::string program;
    std::size_t renameRow;        // the profile's row renamed to `renameTo`, when it is set
    const char* renameTo;
    std::size_t insertRow;        // a row inserted into the facts' list, when `insertName` is set
    const char* insertName;
    std::uint32_t offsetBy;       // added to the profile's window offset
    std::vector<std::string> said;  // each in one message
};

const EditCase kEdits[] = {
    {"a row renamed in the profile only", "NUBICG", 92, "@END_C_ODRA95", 0, nullptr, 0,
     {"tools/NUBICG/profile.cpp against tests/support/facts.ini [NUBICG] table = tables/NUBICG.txt: "
      "expected \"@END_C_ODRA94\" (the facts), found \"@END_C_ODRA95\" (the profile), at row 92 "
      "(tests/support/tables/NUBICG.txt line 93, kNames[92]); 94 rows in the facts, 94 in the profile"}},
    {"a row inserted into the facts' list before the carry row only", "RAGO2CG", 0, nullptr, 114, "@END_NEW01", 0,
     {"[RAGO2CG] table = tables/RAGO2CG.txt: expected \"@END_NEW01\" (the facts), found \"@CHK_QXM_END\" "
      "(the profile), at row 114 (tests/support/tables/RAGO2CG.txt line 115, kNames[114]); 126 rows in the facts, "
      "125 in the profile",
      "tools/RAGO2CG/profile.cpp against tests/support/facts.ini [RAGO2CG] carry: expected @CHK_QXM_END at row 115 "
      "(the facts), found @CHK_QXM_END at row 114 (the profile)"}},
    {"the window moved in the profile only", "YELDCG", 0, nullptr, 0, nullptr, 2,
     {"tools/YELDCG/profile.cpp against tests/support/facts.ini [YELDCG] offset: expected 8 (the facts), "
      "found 10 (the profile)"}},
};

TEST(ProfileFacts, MessageNamesWhatToChange) {
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.name);
        ProgramFacts f = FactsOf(c.program);
        ToolProfile p = *FindProfile(c.program.c_str());
        const UnlockTable& t = p.unlockTable;
        std::vector<char> slots(t.slots, t.slots + t.width * t.count);
        if (c.renameTo) {
            ASSERT_LT(std::strlen(c.renameTo), t.width);
            std::fill_n(slots.begin() + static_cast<long>(c.renameRow * t.width), t.width, '\0');
            std::memcpy(&slots[c.renameRow * t.width], c.renameTo, std::strlen(c.renameTo));
        }
        p.unlockTable = {slots.data(), t.width, t.count};
        if (c.insertName) {
            f.table.insert(f.table.begin() + static_cast<long>(c.insertRow), c.insertName);
            if (f.carry && f.carry->row >= c.insertRow) ++f.carry->row;  // as the reader finds it by name
        }
        p.window.offset += c.offsetBy;

        const std::vector<std::string> said = Mismatches(p, f);
        EXPECT_EQ(said.size(), c.said.size());
        for (const std::string& want : c.said) {
            EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                                    [&](const std::string& m) { return m.find(want) != std::string::npos; }))
                << "no message says: " << want << "\nsaid:\n" << ::testing::PrintToString(said);
        }
    }
}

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

// The engine's record and field sizes, each layout's, are the games' ([layouts]).
TEST(ProfileFacts, LayoutSizes) {
    for (const ProgramFacts& f : TheFacts().facts) {
        EXPECT_EQ(RecordSize(f.layout), f.recordBytes)
            << "unlock.h RecordSize against " << kFactsFile << " [layouts] record bytes, for " << f.name;
        EXPECT_EQ(NameFieldSize(f.layout), f.fieldBytes)
            << "unlock.h NameFieldSize against " << kFactsFile << " [layouts] name field bytes, for " << f.name;
    }
}

// Known answers for what the facts reader makes of its UTF-8 and of a table
// list: the bytes the games show, typed in as hex, and the rows around RAGO2CG's
// check flag.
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
    const ProgramFacts& rago2 = FactsOf("RAGO2CG");
    ASSERT_EQ(rago2.table.size(), 125u);
    EXPECT_EQ(rago2.table.front(), "@END_PICT01");
    ASSERT_TRUE(rago2.carry);
    EXPECT_EQ(rago2.carry->row, 114u);
    EXPECT_EQ(rago2.table[114], "@CHK_QXM_END");
}

}  // namespace
