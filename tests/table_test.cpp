// Table storage in slots as wide as the name field, in both layouts, and
// narrower than it: each name read back, each merged row checked byte by
// byte; and the tables the compile-time checks of a profile refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "profile_kit.h"
#include "same_bytes.h"
#include "saves.h"
#include "unlock.h"

namespace {

constexpr const char* kWideNames[] = {
    // The longest name fills the field but for its NUL: slots of 28 bytes.
    "@T_a0", "@T_LONG_FLAG_NAME_FILLS_000", "@T_MIDDLE_NAME_00", "@T_SHORT00", "@T_a1",
    "@T_LONG_FLAG_NAME_FILLS_001", "@T_MIDDLE_NAME_01", "@T_SHORT01",
};
constexpr const char* kNarrowNames[] = {
    // A 13-letter name's NUL is the field's last byte: slots of 14 bytes.
    "@T_NARROW_000", "@T_n0", "@T_NARROW00", "@T_NARROW_001", "@T_n1", "@T_NARROW01",
};
constexpr const char* kShortNames[] = {
    // Slots of 12 bytes in a 28-byte field: the rest of each field stays zero.
    "@T_SHORT_01", "@T_a", "@T_SHORT_02", "@T_MIDDLE", "@T_SHORT_03",
};
constexpr auto kWideTable = PackTable<kWideNames>();
constexpr auto kNarrowTable = PackTable<kNarrowNames>();
constexpr auto kShortTable = PackTable<kShortNames>();
constexpr SkipRule kSkipRules[] = {PrefixRule("@T_")};

constexpr GameFacts kTestGame = {.title = "test", .iniSection = "", .saveFileName = "test.sav", .gameCheck = {nullptr}};

// A profile around a table: only the window, the table and the merge's rules matter here.
constexpr ToolProfile TestProfile(const UnlockTable& table, RecordLayout layout, std::uint32_t count, SetValue set,
                                  NameCopy copy, const CarryRule* carry = nullptr) {
    return {.caption = "",
            .game = kTestGame,
            .freshFile = nullptr,
            .window = {.offset = 0, .count = count, .layout = layout},
            .unlockTable = table,
            .setValue = set,
            .skipRules = {kSkipRules, std::size(kSkipRules)},
            .carryRule = carry,
            .nameCopy = copy};
}

constexpr ToolProfile kWideShapes =
    TestProfile(TableOf(kWideTable), RecordLayout::Wide, 12, {{0x01, 0x02, 0x03, 0x04}}, NameCopy::WholeField);
constexpr ToolProfile kNarrowShapes =
    TestProfile(TableOf(kNarrowTable), RecordLayout::Narrow, 9, {{0x05, 0x06}}, NameCopy::UpToTerminator);
constexpr ToolProfile kShortShapes =
    TestProfile(TableOf(kShortTable), RecordLayout::Wide, 8, {{0x07, 0x00, 0x00, 0x08}}, NameCopy::WholeField);
static_assert(ProfileIsSound<kWideShapes>() && ProfileIsSound<kNarrowShapes>() && ProfileIsSound<kShortShapes>());

// What the compile-time checks refuse: tables of one fault each, beside ones that pass.
constexpr const char* kFillsNarrowField[] = {"@T_NARROW_000", "@T_n"};
constexpr const char* kTooWideForNarrow[] = {"@T_NARROW_0000", "@T_n"};
constexpr const char* kNotAFlag[] = {"@T_A", "T_B"};
constexpr const char* kTwice[] = {"@T_A", "@T_B", "@T_A"};
constexpr const char* kUncovered[] = {"@T_A", "@U_B"};
constexpr const char* kWithCheckFlag[] = {"@T_A", "@C_X", "@T_B"};
constexpr auto kFillsNarrowFieldTable = PackTable<kFillsNarrowField>();
constexpr auto kTooWideForNarrowTable = PackTable<kTooWideForNarrow>();
constexpr auto kNotAFlagTable = PackTable<kNotAFlag>();
constexpr auto kTwiceTable = PackTable<kTwice>();
constexpr auto kUncoveredTable = PackTable<kUncovered>();
constexpr auto kWithCheckFlagTable = PackTable<kWithCheckFlag>();
constexpr CarryRule kCarryToItsRow = Carry<kWithCheckFlag>("@C_X");
static_assert(kCarryToItsRow.row == 1, "the row of the carried flag's name");
constexpr CarryRule kCarryToAnotherRow = {"@C_X", 4, 2};
constexpr CarryRule kCarryPastTable = Carry<kWithCheckFlag>("@C_Y");  // no row of that name

// Each a profile of one table and, where it has one, a carry rule; each refusal
// by the rule it breaks, at the row that breaks it.
constexpr ToolProfile Around(const UnlockTable& table, RecordLayout layout, const CarryRule* carry = nullptr) {
    return TestProfile(table, layout, 8, {{1, 0, 0, 0}}, NameCopy::WholeField, carry);
}
constexpr ToolProfile kFillsNarrowFieldProfile = Around(TableOf(kFillsNarrowFieldTable), RecordLayout::Narrow);
constexpr ToolProfile kTooWideForWideProfile = Around(TableOf(kTooWideForNarrowTable), RecordLayout::Wide);
constexpr ToolProfile kCarryToItsRowProfile =
    Around(TableOf(kWithCheckFlagTable), RecordLayout::Wide, &kCarryToItsRow);
static_assert(ProfileIsSound<kFillsNarrowFieldProfile>() && ProfileIsSound<kTooWideForWideProfile>() &&
              ProfileIsSound<kCarryToItsRowProfile>());

namespace checks = profile_checks;
static_assert(!checks::SlotsFitField(Around(TableOf(kTooWideForNarrowTable), RecordLayout::Narrow)));
static_assert(checks::RowNotAFlag(Around(TableOf(kNotAFlagTable), RecordLayout::Wide)) == 1);
static_assert(checks::RowRepeated(Around(TableOf(kTwiceTable), RecordLayout::Wide)) == 2);
static_assert(checks::RowUncovered(Around(TableOf(kUncoveredTable), RecordLayout::Wide)) == 1);
static_assert(checks::RowUncovered(Around(TableOf(kWithCheckFlagTable), RecordLayout::Wide)) == 1);
static_assert(!checks::CarryTargetIsItsRow(Around(TableOf(kWithCheckFlagTable), RecordLayout::Wide, &kCarryToAnotherRow)));
static_assert(checks::CarryRow(Around(TableOf(kWithCheckFlagTable), RecordLayout::Wide, &kCarryPastTable)) == 3);

struct ShapeCase {
    const char* name;
    const ToolProfile* profile;
    std::vector<const char*> names;  // the list the table was packed from
    std::size_t width;               // the slot width: the longest name and its NUL
    std::vector<Record> old;         // from record 0; the rest is zero
    std::vector<Record> kept;        // expected after the table rows
};

const ShapeCase kCases[] = {
    {"wide: slots as wide as the field", &kWideShapes, {std::begin(kWideNames), std::end(kWideNames)}, 28,
     {{"@T_a1", {9, 9, 9, 9}},
      {std::string("@KEEP\0left", 10), {7, 0, 0, 0}},
      {"@T_LONG_FLAG_NAME_FILLS_001", {0, 0, 0, 0}},
      {"@T_NOT_LISTED", {1, 1, 1, 1}},
      {"@KEEP2", {8, 0, 0, 0}}},
     {{std::string("@KEEP\0left", 10), {7, 0, 0, 0}}, {"@KEEP2", {8, 0, 0, 0}}}},
    {"narrow: slots of 14 (the whole field); names copied up to the NUL", &kNarrowShapes,
     {std::begin(kNarrowNames), std::end(kNarrowNames)}, 14,
     {{std::string("@KEEP\0left", 10), {7, 0}}, {"@T_NARROW_001", {0, 0}}, {"@KEEP_NARROW_", {9, 8}}},
     {{"@KEEP", {7, 0}}, {"@KEEP_NARROW_", {9, 8}}}},
    {"wide: slots of 12, narrower than the field", &kShortShapes, {std::begin(kShortNames), std::end(kShortNames)},
     12, {{"@T_SHORT_02", {0, 0, 0, 0}}, {"@KEEP_A_LONGER_NAME", {3, 0, 0, 0}}},
     {{"@KEEP_A_LONGER_NAME", {3, 0, 0, 0}}}},
};

TEST(Table, SlotsAndNames) {
    for (const ShapeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const UnlockTable& table = c.profile->unlockTable;
        ASSERT_EQ(table.count, c.names.size());
        EXPECT_EQ(table.width, c.width);
        // Each slot: the name, then NULs to the slot's end; the slots back to back in row order.
        for (std::size_t row = 0; row < c.names.size(); ++row) {
            const char* slot = table.slots + row * c.width;
            EXPECT_STREQ(TableName(table, row), c.names[row]) << "row " << row;
            EXPECT_EQ(TableName(table, row), slot) << "row " << row;
            for (std::size_t b = std::strlen(c.names[row]); b < c.width; ++b) {
                EXPECT_EQ(slot[b], 0) << "row " << row << " byte " << b;
            }
        }
    }
}

TEST(Table, MergedRowsWhole) {
    for (const ShapeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolProfile& p = *c.profile;
        std::vector<Record> rows;
        const Bytes value(p.setValue.bytes, p.setValue.bytes + ValueSize(p.window.layout));
        for (const char* name : c.names) rows.push_back({name, value});
        rows.insert(rows.end(), c.kept.begin(), c.kept.end());
        const Bytes expected = MakeWindow(p, rows);

        const Bytes old = MakeWindow(p, c.old);
        Bytes merged(old.size(), 0xEE);  // a byte the merge leaves unwritten shows
        const MergeResult r = MergeFlagRecords(p, old.data(), merged.data());
        EXPECT_TRUE(r.fits);
        EXPECT_EQ(r.scanned, c.old.size());
        EXPECT_EQ(r.kept, c.kept.size());
        EXPECT_TRUE(SameWindow(p, expected, merged));
    }
}

}  // namespace
