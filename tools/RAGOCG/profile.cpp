// RAGOCG: the picture, ending and final flags.
#include <iterator>

#include "game.h"
#include "profile_kit.h"
#include "profiles.h"
#include "title.h"

namespace {
// Rows in the order the game lists them; the order is written as it stands.
constexpr const char* kNames[] = {
    "@END_PICT_01", "@END_PICT_02", "@END_PICT_02A", "@END_PICT_02B", "@END_PICT_03",
    "@END_PICT_04", "@END_PICT_05", "@END_PICT_06", "@END_PICT_07", "@END_PICT_08", "@END_PICT_09",
    "@END_PICT_10", "@END_PICT_11", "@END_PICT_12", "@END_PICT_13", "@END_PICT_14", "@END_PICT_15",
    "@END_PICT_16", "@END_PICT_17", "@END_PICT_18", "@END_PICT_19", "@END_PICT_20", "@END_PICT_21",
    "@END_PICT_22", "@END_PICT_23", "@END_PICT_24", "@END_PICT_24P", "@END_PICT_25",
    "@END_PICT_26", "@END_PICT_27", "@END_PICT_28", "@END_PICT_29", "@END_PICT_30", "@END_PICT_31",
    "@END_PICT_32", "@END_PICT_33", "@END_PICT_34", "@END_PICT_35", "@END_PICT_36", "@END_PICT_37",
    "@END_PICT_38", "@END_PICT_39", "@END_PICT_40", "@END_PICT_41", "@END_PICT_42", "@END_PICT_43",
    "@END_PICT_44", "@END_PICT_45", "@END_PICT_46", "@END_PICT_47", "@END_PICT_48", "@END_PICT_49",
    "@END_PICT_50", "@END_PICT_51", "@END_PICT_52", "@END_PICT_53", "@END_PICT_54", "@END_PICT_55",
    "@END_PICT_56", "@END_PICT_57", "@END_PICT_58", "@END_PICT_59", "@END_PICT_60", "@END_PICT_61",
    "@END_PICT_62", "@END_PICT_63", "@END_PICT_64", "@END_PICT_65", "@END_PICT_66", "@END_PICT_67",
    "@END_PICT_68", "@END_PICT_69", "@END_PICT_70", "@END_PICT_71", "@END_PICT_72", "@END_PICT_73",
    "@END_PICT_74", "@END_PICT_75", "@END_ING1", "@END_ING2", "@END_ING3", "@END_ING4",
    "@END_ING5", "@END_ING6", "@END_ING7", "@END_ING8", "@END_FINAL",
};
// The 87 rows take the head of the window and leave 41 of its 128 records for old flags outside
// the table. One that finds no room is not written, but the merge counts it and reports that not
// all fitted.
constexpr auto kTable = PackTable<kNames>();

// One prefix covers every row, so no old record comes back beside its new row. Old "@END_" names
// without a row are dropped too.
constexpr SkipRule kSkipRules[] = {PrefixRule("@END_")};
// "." and the title word in code page 932, then 00 01 00.
constexpr std::uint8_t kLeadingBytes[] = {0x2E, 0x83, 0x89, 0x83, 0x53, 0x83, 0x7E, 0x00, 0x01, 0x00};
// The leading bytes fill exactly the 10 ahead of the window, and 128 records of 16 bring the file
// to 2058. Those records are zero: a merge of the new file stops at the first, which lacks the
// '@', and keeps nothing.
constexpr FreshFileTemplate kFreshFile = {
    .size = 2058,
    .leadingBytes = kLeadingBytes,
    .leadingCount = std::size(kLeadingBytes),
    .createFailedText = "\"ragocon.sav\"の作成に失敗しました。",
};
}  // namespace

// With no carry rule, every table row ends up with the set value, whatever the old save held for
// it.
constexpr ToolProfile kRagocgProfile = {
    .caption = UNLOCK_GAME_TITLE " おまけ １００％",
    .game = kRagocgGame,
    .freshFile = &kFreshFile,
    .window = {.offset = 10, .count = 128, .layout = RecordLayout::Narrow},
    .unlockTable = TableOf(kTable),
    .setValue = {{0x01, 0x00}},
    .skipRules = {kSkipRules, std::size(kSkipRules)},
    .carryRule = nullptr,
    .nameCopy = NameCopy::WholeField,
};
// Evaluated by the compiler: a profile that fails it stops the build.
static_assert(ProfileIsSound<kRagocgProfile>());
