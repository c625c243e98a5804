// RAGO2CG: the picture, OKAZU and numbered flags; the check flag keeps its old value.
#include <iterator>

#include "game.h"
#include "profile_kit.h"
#include "profiles.h"
#include "title.h"

namespace {
// Rows in the order the game lists them; the order is written as it stands.
constexpr const char* kNames[] = {
    "@END_PICT01", "@END_PICT02", "@END_PICT03", "@END_PICT05", "@END_PICT06", "@END_PICT07",
    "@END_PICT07A", "@END_PICT08", "@END_PICT09", "@END_PICT10", "@END_PICT11", "@END_PICT12",
    "@END_PICT13", "@END_PICT14", "@END_PICT15", "@END_PICT16", "@END_PICT17", "@END_PICT18",
    "@END_PICT19", "@END_PICT20", "@END_PICT21", "@END_PICT22", "@END_PICT23", "@END_PICT24",
    "@END_PICT25", "@END_PICT26", "@END_PICT27", "@END_PICT28", "@END_PICT29", "@END_PICT30",
    "@END_PICT31", "@END_PICT32", "@END_PICT33", "@END_PICT34", "@END_PICT35", "@END_PICT36",
    "@END_PICT37", "@END_PICT38", "@END_PICT39", "@END_PICT40", "@END_PICT41", "@END_PICT42",
    "@END_PICT43", "@END_PICT44", "@END_PICT46", "@END_PICT46B", "@END_PICT47", "@END_PICT48",
    "@END_PICT48A", "@END_PICT48B", "@END_PICT49", "@END_PICT50", "@END_PICT53", "@END_PICT54",
    "@END_PICT55", "@END_PICT56", "@END_PICT56A", "@END_PICT57", "@END_PICT58", "@END_PICT59",
    "@END_PICT60", "@END_PICT61", "@END_PICT62", "@END_PICT63", "@END_PICT64", "@END_PICT65",
    "@END_PICT66", "@END_PICT67", "@END_PICT68", "@END_PICT69", "@END_PICT69A", "@END_PICT70",
    "@END_PICT70A", "@END_PICT71", "@END_PICT71A", "@END_PICT72", "@END_PICT72A", "@END_PICT73",
    "@END_PICT74", "@END_PICT75", "@END_PICT76", "@END_PICT76A", "@END_PICT77", "@END_PICT78",
    "@END_PICT79", "@END_PICT80", "@END_PICT81", "@END_PICT82", "@END_PICT83", "@END_PICT84",
    "@END_PICT85", "@END_PICT86", "@END_PICT88A", "@END_PICT88B", "@END_PICT89", "@END_PICT90",
    "@END_PICT91", "@END_PICT92", "@END_PICT93", "@END_PICT94", "@END_PICT95", "@END_PICT96",
    "@END_PICT97", "@END_OKAZU_TORKA_1", "@END_OKAZU_TORKA_2", "@END_OKAZU_MELU_1",
    "@END_OKAZU_MELU_2", "@END_OKAZU_KIVARA_1", "@END_OKAZU_KIVARA_2", "@END_OKAZU_ROMEKI_1",
    "@END_OKAZU_ROMEKI_2", "@END_OKAZU_DANU_1", "@END_OKAZU_DANU_2", "@END_OKAZU_DANU_3",
    "@CHK_QXM_END", "@END_07_1", "@END_07_2", "@END_08_1", "@END_08_2", "@END_09_1", "@END_09_2",
    "@END_10_1", "@END_10_2", "@END_11_1", "@END_11_2",
};
// Packed at compile time into equal NUL-padded slots. The merge writes row i as record i, so this
// order becomes the order in the save. The 125 rows leave 387 of the window's 512 records for
// flags kept from the old save.
constexpr auto kTable = PackTable<kNames>();

// A name in the table has to be dropped here or carried below, or the merge would keep its old
// record as a second one. The marker rule wants '_' at byte 7: "@END_07_1" has it there and is
// dropped, while "@END_ABC" would be kept.
constexpr SkipRule kSkipRules[] = {PrefixRule("@END_PICT"), PrefixRule("@END_OKAZ"), PrefixWithMarkerRule("@END_")};
// No skip rule matches this name, so the merge gets as far as the carry rule. Row 114, counted
// from 0, first gets the set value, then the old record's; with no old record the set value stays.
constexpr CarryRule kCarryRule = Carry<kNames>("@CHK_QXM_END");
// ".QXM2TB", without terminator.
constexpr std::uint8_t kLeadingBytes[] = {'.', 'Q', 'X', 'M', '2', 'T', 'B'};
// 14 bytes ahead of the window plus 512 records of 32 make 16398, so size, offset and count change
// together. Bytes 7 to 13 and all records start as zero.
constexpr FreshFileTemplate kFreshFile = {
    .size = 16398,
    .leadingBytes = kLeadingBytes,
    .leadingCount = std::size(kLeadingBytes),
    .createFailedText = "\"rag2con.sav\"の作成に失敗しました。",
};
}  // namespace

// The extern declaration from profiles.h has to come first, or constexpr would make this local to
// the file.
constexpr ToolProfile kRago2cgProfile = {
    .caption = UNLOCK_GAME_TITLE " おまけ １００％",
    .game = kRago2cgGame,
    .freshFile = &kFreshFile,
    .window = {.offset = 14, .count = 512, .layout = RecordLayout::Wide},
    .unlockTable = TableOf(kTable),
    .setValue = {{0x00, 0x00, 0x01, 0x00}},
    .skipRules = {kSkipRules, std::size(kSkipRules)},
    .carryRule = &kCarryRule,
    .nameCopy = NameCopy::WholeField,
};
static_assert(ProfileIsSound<kRago2cgProfile>());
