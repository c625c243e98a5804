// The merge over hand-made old windows, for every layout, rule and copy mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "profiles.h"
#include "saves.h"
#include "same_bytes.h"

namespace {

using std::string_literals::operator""s;

// The byte constants must stay above kCases: objects in one file are initialised in order of
// definition, and the table copies these while it is built.
const Bytes kWide0{0, 0, 0, 0};
const Bytes kWide7{7, 0, 0, 0};
// Four different non-zero bytes, so a value cut short, shifted or swapped on its way shows up.
const Bytes kWideX{0x78, 0x56, 0x34, 0x12};
// 65536 with the low byte first; its first two bytes are zero, so a look at those alone would take
// it for 0.
const Bytes kWideSet{0, 0, 1, 0};

// `count` distinct flags outside every unlock family, each with its own value.
std::vector<Record> Keepers(std::size_t count, const char* stem = "@KEEP") {
    std::vector<Record> records;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        // Pads to at least three digits: stem @K and index 7 give @K007, which fits the narrow
        // layout's 14-byte name field.
        std::snprintf(name, sizeof name, "%s%03zu", stem, i);
        // Low byte first, so record 300 holds 44, 1, 0, 0.
        records.push_back({name, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0}});
    }
    return records;
}

// `a` is taken by value, so the caller's list stays as it was; the order, `a` then `b`, becomes
// the row order.
std::vector<Record> Join(std::vector<Record> a, const std::vector<Record>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows of kCases fill these fields by position, so a new field belongs at the end with a default.
struct MergeCase {
    const char* name;
    const ToolProfile* profile;
    std::vector<Record> old;      // from record 0; the rest of the old window is zero
    std::vector<Record> kept;     // the rows expected after the table rows, then zero records
    // Empty is not the same as a carried zero: without a value the row is expected to hold the set
    // value, with kWide0 it must hold 0.
    std::optional<Bytes> carryValue = std::nullopt;  // row R's value when the profile carries one
    bool fits = true;
};

// Names with bytes after a NUL need the s suffix, since a plain literal would end at the NUL. The
// text after \0 must not begin with an octal digit, or it joins the escape. In the marker cases
// byte 7 decides: "@END_\0\0_" has its underscore there and is dropped, while "@END_AB" has a zero
// there and is kept.
const MergeCase kCases[] = {
    // Where the scan of the old window ends.
    {"all-zero window gives the table rows only", &kPlorixcgProfile, {}, {}},
    {"first record not in use hides later ones", &kPlorixcgProfile, {{"X@KEEP", kWide7}, {"@KEEP", kWide7}}, {}},
    {"zero record ends the scan", &kPlorixcgProfile,
     {{"@KEEP1", kWide7}, {"", {}}, {"@KEEP2", kWide7}}, {{"@KEEP1", kWide7}}},
    {"last record of a full window is read, none past it", &kNubicgProfile,
     Join(std::vector<Record>(510, {"@END_GONE", kWide7}), {{"@KEEP", kWideX}}), {{"@KEEP", kWideX}}},

    // Which old records the one-prefix rule drops.
    {"table flags in any state end up set, once", &kPlorixcgProfile,
     {{"@END_CG001", kWide0}, {"@END_NO19", kWideX}, {"@END_CG171", kWideSet}}, {}},
    {"family flag the table lacks is dropped", &kPlorixcgProfile, {{"@END_CG003", kWide7}}, {}},
    {"other flags keep value and order, duplicates too", &kPlorixcgProfile,
     {{"@B", kWide7}, {"@END_CG001", kWide0}, {"@A", kWideX}, {"@B", kWide0}},
     {{"@B", kWide7}, {"@A", kWideX}, {"@B", kWide0}}},
    {"case and underscore matter", &kPlorixcgProfile,
     {{"@end_cg001", kWide7}, {"@END", kWide7}, {"@ENDX_", kWideX}, {"@EN", kWide0}},
     {{"@end_cg001", kWide7}, {"@END", kWide7}, {"@ENDX_", kWideX}, {"@EN", kWide0}}},
    {"whole-field copy keeps leftovers after the NUL", &kNubicgProfile,
     {{"@KEEP\0old name"s, kWide7}}, {{"@KEEP\0old name"s, kWide7}}},
    {"lower-case family: upper case kept, lower dropped, 65536 becomes 1", &kYeldcgProfile,
     {{"@END_CG001", kWideSet}, {"@end_cg_cg006", kWide7}, {"@end_flag01", kWideSet}, {"@end", kWide7}},
     {{"@END_CG001", kWideSet}, {"@end", kWide7}}},
    {"copy up to the NUL zeroes leftovers", &kYeldcgProfile,
     {{"@keep\0junk after"s, kWideX}, {"@plain", kWide7}}, {{"@keep", kWideX}, {"@plain", kWide7}}},
    {"28-byte name without NUL is copied whole, value and next row intact", &kYeldcgProfile,
     {{"@ABCDEFGHIJKLMNOPQRSTUVWXYZ0", kWideX}, {"@next", kWide7}},
     {{"@ABCDEFGHIJKLMNOPQRSTUVWXYZ0", kWideX}, {"@next", kWide7}}},

    // Narrow records: 14-byte name field, two value bytes.
    {"narrow: table flag set to 01 00, 13-character name kept whole", &kRagocgProfile,
     {{"@END_PICT_02A", {0, 0}}, {"@SYSTEM_FLAG1", {0x34, 0x12}}, {"@END_ING9", {1, 0}},
      {"@opt\0xy"s, {2, 0}}},
     {{"@SYSTEM_FLAG1", {0x34, 0x12}}, {"@opt\0xy"s, {2, 0}}}},

    // Rules in order, the marker rule reading byte 7 whatever the name's length.
    {"three families dropped, unlisted members too; a cut family prefix kept", &kRago2cgProfile,
     {{"@END_PICT04", kWide7}, {"@END_OKAZU_ZZ_9", kWide7}, {"@END_09_2", kWide0}, {"@END_12_1", kWide7},
      {"@END_OKA", kWide7}},
     {{"@END_OKA", kWide7}}},
    {"marker byte behind a short name's NUL", &kRago2cgProfile,
     {{"@END_\0\0_"s, kWide7}, {"@END_\0\0x"s, kWide7}, {"@END_A\0_"s, kWide7}, {"@END_AB", kWide7},
      {"@END_AB_C", kWide7}, {"@END_ABCD", kWideX}},
     {{"@END_\0\0x"s, kWide7}, {"@END_AB", kWide7}, {"@END_ABCD", kWideX}}},
    {"check flag absent: its row keeps the set value", &kRago2cgProfile, {{"@KEEP", kWide7}}, {{"@KEEP", kWide7}}},
    {"check flag with value 0 gives its row 0", &kRago2cgProfile,
     {{"@KEEP", kWide7}, {"@CHK_QXM_END", kWide0}}, {{"@KEEP", kWide7}}, kWide0},
    {"check flag twice: the later wins, neither kept", &kRago2cgProfile,
     {{"@CHK_QXM_END", kWide7}, {"@KEEP", kWide7}, {"@CHK_QXM_END", kWideX}}, {{"@KEEP", kWide7}}, kWideX},
    {"check flag name that goes on still matches", &kRago2cgProfile,
     {{"@CHK_QXM_END_2\0zz"s, kWideX}, {"@CHK_QXM_EN", kWide7}}, {{"@CHK_QXM_EN", kWide7}}, kWideX},
};

// The window a merge must produce: the table rows with the game's set value, then `kept`, then zeros.
Bytes ExpectedWindow(const MergeCase& c) {
    const ToolProfile& p = *c.profile;
    std::vector<Record> rows;
    for (std::size_t i = 0; i < p.unlockTable.count; ++i) {
        // The value comes from the facts and not from the profile under test, so a wrong set value
        // in the profile fails here too.
        Bytes value = FactsOf(p).setValue;
        // For RAGO2CG the carry row is 114: with a carried kWideX that row holds it and the other
        // 124 table rows keep the set value.
        if (p.carryRule && i == p.carryRule->row && c.carryValue) value = *c.carryValue;
        rows.push_back({TableName(p.unlockTable, i), value});
    }
    return MakeWindow(p, Join(rows, c.kept));
}

TEST(Merge, CaseTable) {
    for (const MergeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolProfile& p = *c.profile;
        const Bytes old = MakeWindow(p, c.old);
        // Exactly window-sized buffers, so the sanitizer sees any access past them.
        std::vector<std::uint8_t> oldCopy(old);
        // Filled with a non-zero byte so that a row the merge leaves unwritten differs from the
        // zeros expected there.
        std::vector<std::uint8_t> merged(WindowSize(p.window), 0xCC);
        const MergeResult r = MergeFlagRecords(p, oldCopy.data(), merged.data());
        EXPECT_EQ(r.fits, c.fits);
        // Counts the old records placed after the table rows; a carried check flag is not among
        // them, so the case that has it twice beside @KEEP expects 1.
        EXPECT_EQ(r.kept, c.kept.size());
        EXPECT_TRUE(SameWindow(p, old, oldCopy)) << "the old window was written";
        const Bytes want = ExpectedWindow(c);
        EXPECT_TRUE(SameWindow(p, want, merged));
    }
}

// Exactly N - T records to keep fill the window; one more is refused.
TEST(Merge, KeepLimitIsTheFreeRows) {
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        const ToolProfile& p = *kAllProfiles[i].profile;
        SCOPED_TRACE(kAllProfiles[i].name);
        // Needs a table smaller than the window, as the subtraction is unsigned and fitting.back()
        // below needs a record. NUBICG has 511 records and 94 table rows, which leaves 417.
        const std::size_t room = p.window.count - p.unlockTable.count;
        // The names must match no skip or carry rule, or fewer records would want a row and the
        // limit would not be reached.
        const std::vector<Record> keepers = Keepers(room + 1, "@K");

        const std::vector<Record> fitting(keepers.begin(), keepers.end() - 1);
        Bytes merged(WindowSize(p.window));
        Bytes old = MakeWindow(p, fitting);
        MergeResult r = MergeFlagRecords(p, old.data(), merged.data());
        EXPECT_TRUE(r.fits);
        EXPECT_EQ(r.kept, room);
        const std::size_t size = RecordSize(p.window.layout);
        // Table and kept rows together fill the window, so the last kept record lands in row N -
        // 1, for NUBICG 94 + 417 - 1 = 510.
        EXPECT_EQ(Bytes(merged.end() - static_cast<long>(size), merged.end()), RecordBytes(p, fitting.back()))
            << "the last row holds the last record kept";

        old = MakeWindow(p, keepers);
        r = MergeFlagRecords(p, old.data(), merged.data());
        EXPECT_FALSE(r.fits);
        // `wanted` goes on counting past the free rows, so a refusal still tells how many were
        // needed.
        EXPECT_EQ(r.wanted, room + 1);
    }
}

}  // namespace
