// Table storage of every shape the packing can give: runs of slots narrower
// than 8 bytes, of 8 to 16, wider than 16 and as wide as the name field, in
// both layouts; each name read back, each merged row checked byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "saves.h"
#include "unlock.h"

namespace {

constexpr const char* kWideNames[] = {
    // 3 slots as wide as the field, 12 of 6 bytes, 12 of 18, 12 of 11.
    "@T_LONG_FLAG_NAME_FILLS_000", "@T_LONG_FLAG_NAME_FILLS_001",
    "@T_LONG_FLAG_NAME_FILLS_002",
    "@T_a0", "@T_a1", "@T_a2", "@T_a3", "@T_a4", "@T_a5",
    "@T_a6", "@T_a7", "@T_a8", "@T_a9", "@T_aA", "@T_aB",
    "@T_MIDDLE_NAME_00", "@T_MIDDLE_NAME_01", "@T_MIDDLE_NAME_02",
    "@T_MIDDLE_NAME_03", "@T_MIDDLE_NAME_04", "@T_MIDDLE_NAME_05",
    "@T_MIDDLE_NAME_06", "@T_MIDDLE_NAME_07", "@T_MIDDLE_NAME_08",
    "@T_MIDDLE_NAME_09", "@T_MIDDLE_NAME_10", "@T_MIDDLE_NAME_11",
    "@T_SHORT00", "@T_SHORT01", "@T_SHORT02", "@T_SHORT03", "@T_SHORT04", "@T_SHORT05",
    "@T_SHORT06", "@T_SHORT07", "@T_SHORT08", "@T_SHORT09", "@T_SHORT10", "@T_SHORT11",
};
constexpr const char* kNarrowNames[] = {
    // 20 slots as wide as the field, 16 of 6 bytes, 12 of 12.
    "@T_NARROW_000", "@T_NARROW_001", "@T_NARROW_002", "@T_NARROW_003", "@T_NARROW_004",
    "@T_NARROW_005", "@T_NARROW_006", "@T_NARROW_007", "@T_NARROW_008", "@T_NARROW_009",
    "@T_NARROW_010", "@T_NARROW_011", "@T_NARROW_012", "@T_NARROW_013", "@T_NARROW_014",
    "@T_NARROW_015", "@T_NARROW_016", "@T_NARROW_017", "@T_NARROW_018", "@T_NARROW_019",
    "@T_n0", "@T_n1", "@T_n2", "@T_n3", "@T_n4", "@T_n5", "@T_n6", "@T_n7",
    "@T_n8", "@T_n9", "@T_nA", "@T_nB", "@T_nC", "@T_nD", "@T_nE", "@T_nF",
    "@T_NARROW00", "@T_NARROW01", "@T_NARROW02", "@T_NARROW03", "@T_NARROW04", "@T_NARROW05",
    "@T_NARROW06", "@T_NARROW07", "@T_NARROW08", "@T_NARROW09", "@T_NARROW10", "@T_NARROW11",
};
constexpr auto kWideTable = PackTable<kWideNames>();
constexpr auto kNarrowTable = PackTable<kNarrowNames>();
constexpr SkipRule kSkipRules[] = {PrefixRule("@T_")};

constexpr ToolProfile kWideShapes = {
    .caption = "",
    .iniSection = "",
    .saveFileName = "wide.sav",
    .gameCheck = nullptr,
    .freshFile = nullptr,
    .window = {.offset = 0, .count = 64, .layout = RecordLayout::Wide},
    .unlockTable = TableOf(kWideTable),
    .setValue = {{0x01, 0x02, 0x03, 0x04}},
    .skipRules = {kSkipRules, std::size(kSkipRules)},
    .carryRule = nullptr,
    .nameCopy = NameCopy::WholeField,
};
static_assert(ProfileIsSound(kWideShapes));

constexpr ToolProfile kNarrowShapes = {
    .caption = "",
    .iniSection = "",
    .saveFileName = "narrow.sav",
    .gameCheck = nullptr,
    .freshFile = nullptr,
    .window = {.offset = 0, .count = 50, .layout = RecordLayout::Narrow},
    .unlockTable = TableOf(kNarrowTable),
    .setValue = {{0x05, 0x06}},
    .skipRules = {kSkipRules, std::size(kSkipRules)},
    .carryRule = nullptr,
    .nameCopy = NameCopy::UpToTerminator,
};
static_assert(ProfileIsSound(kNarrowShapes));

struct ShapeCase {
    const char* name;
    const ToolProfile* profile;
    std::vector<const char*> names;                   // the list the table was packed from
    // (rows, slot width) the packing is to cut: the fewest bytes, 64 counted per run.
    // Wide: 3*28 + 12*6 + 12*18 + 12*11 + 4*64 = 760, where one run of 28 is 39*28 + 64 = 1156
    // and the best of two or three runs 780. Narrow: 20*14 + 16*6 + 12*12 + 3*64 = 712,
    // one run of 14 is 736, and 20*14 + 28*12 + 2*64 = 744.
    std::vector<std::pair<unsigned, unsigned>> runs;
    std::vector<Record> old;                          // from record 0; the rest is zero
    std::vector<Record> carried;                      // expected after the table rows
};

const ShapeCase kCases[] = {
    {"wide: slots of 28, 6, 18 and 11 bytes", &kWideShapes,
     {std::begin(kWideNames), std::end(kWideNames)},
     {{3, 28}, {12, 6}, {12, 18}, {12, 11}},
     {{"@T_a3", {9, 9, 9, 9}},
      {std::string("@KEEP\0left", 10), {7, 0, 0, 0}},
      {"@T_LONG_FLAG_NAME_FILLS_001", {0, 0, 0, 0}},
      {"@T_NOT_LISTED", {1, 1, 1, 1}},
      {"@KEEP2", {8, 0, 0, 0}}},
     {{std::string("@KEEP\0left", 10), {7, 0, 0, 0}}, {"@KEEP2", {8, 0, 0, 0}}}},
    {"narrow: slots of 14 (the whole field), 6 and 12 bytes; names copied up to the NUL", &kNarrowShapes,
     {std::begin(kNarrowNames), std::end(kNarrowNames)},
     {{20, 14}, {16, 6}, {12, 12}},
     {{std::string("@KEEP\0left", 10), {7, 0}}, {"@T_NARROW_019", {0, 0}}, {"@KEEP_NARROW_", {9, 8}}},
     {{"@KEEP", {7, 0}}, {"@KEEP_NARROW_", {9, 8}}}},
};

TEST(Table, RunsAndNames) {
    for (const ShapeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const UnlockTable& table = c.profile->unlockTable;
        ASSERT_EQ(table.count, c.names.size());
        std::vector<std::pair<unsigned, unsigned>> runs;
        for (std::size_t r = 0; r < table.runCount; ++r) runs.emplace_back(table.runs[r].count, table.runs[r].width);
        EXPECT_EQ(runs, c.runs);
        // Each slot: the name, then NULs to the slot's end; the slots back to back.
        const char* slot = table.slots;
        std::size_t row = 0;
        for (const auto& [count, width] : c.runs) {
            for (unsigned i = 0; i < count; ++i, ++row, slot += width) {
                ASSERT_LT(row, c.names.size());
                EXPECT_STREQ(TableName(table, row), c.names[row]) << "row " << row;
                EXPECT_EQ(TableName(table, row), slot) << "row " << row;
                for (std::size_t b = std::strlen(c.names[row]); b < width; ++b) {
                    EXPECT_EQ(slot[b], 0) << "row " << row << " byte " << b;
                }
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
        rows.insert(rows.end(), c.carried.begin(), c.carried.end());
        const Bytes expected = MakeWindow(p, rows);

        const Bytes old = MakeWindow(p, c.old);
        Bytes merged(old.size(), 0xEE);  // a byte the merge leaves unwritten shows
        const MergeResult r = MergeFlagRecords(p, old.data(), merged.data());
        EXPECT_TRUE(r.fits);
        EXPECT_EQ(r.scanned, c.old.size());
        EXPECT_EQ(r.carried, c.carried.size());
        const std::size_t size = RecordSize(p.window.layout);
        for (std::size_t i = 0; i < merged.size(); ++i) {
            if (merged[i] != expected[i]) {
                ADD_FAILURE() << "row " << i / size << " byte " << i % size << ": " << int{merged[i]} << ", not "
                              << int{expected[i]};
                break;
            }
        }
    }
}

}  // namespace
