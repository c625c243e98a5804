// NUBICG: the "@END_C_" flags of seven characters, in the game's own unsorted order.
#include <iterator>

#include "game.h"
#include "profile_kit.h"
#include "profiles.h"
#include "title.h"

namespace {
// Rows in the order the game lists them; the order is written as it stands.
constexpr const char* kNames[] = {
    "@END_C_FENO01", "@END_C_OYU51", "@END_C_OYU01", "@END_C_OYU03", "@END_C_OYU02",
    "@END_C_BELI02", "@END_C_OYU04", "@END_C_OYU54", "@END_C_OYU91", "@END_C_OYU92",
    "@END_C_OYU94", "@END_C_OYU93", "@END_C_OYU_END", "@END_C_BELI01", "@END_C_BELI51A",
    "@END_C_BELI51", "@END_C_FENO02", "@END_C_FENO93", "@END_C_FENO03", "@END_C_FENO51",
    "@END_C_FENO04", "@END_C_FENO91", "@END_C_FENO52", "@END_C_FENO53", "@END_C_FENO54",
    "@END_C_PENO91", "@END_C_FENO92", "@END_C_FENO94", "@END_C_QFENO93", "@END_C_FENO_END",
    "@END_C_ZEPHA02", "@END_C_ZEPHA03", "@END_C_ZEPHA01", "@END_C_ZEPHA52", "@END_C_ZEPHA04",
    "@END_C_ZEPHA51", "@END_C_ZEPHA05", "@END_C_WISTRA01", "@END_C_ZEPHA91", "@END_C_ZEPHA53",
    "@END_C_ZEPHA92", "@END_C_ZEPHA93", "@END_C_ZEPHA94", "@END_C_ZEP_END", "@END_C_BELI52",
    "@END_C_OYU52", "@END_C_BELI03", "@END_C_OYU53", "@END_C_BELI04", "@END_C_BELI53",
    "@END_C_BELI91", "@END_C_BELI92", "@END_C_BELI93", "@END_C_BELI54", "@END_C_BELI94",
    "@END_C_BELI_END", "@END_C_ODRA03", "@END_C_SO1", "@END_C_ELVE02", "@END_C_WISTRA03",
    "@END_C_WISTRA52", "@END_C_WISTRA53", "@END_C_WISTRA54", "@END_C_WISTRA91", "@END_C_WISTRA92",
    "@END_C_WISTRA04", "@END_C_WISTRA93", "@END_C_WISTRA94", "@END_C_WIS_END", "@END_C_ODRA51",
    "@END_C_ODRA02", "@END_C_ELVE04", "@END_C_WISTRA02", "@END_C_ELVE03", "@END_C_ELVE01",
    "@END_C_ODRA01", "@END_C_ELVE05", "@END_C_ELVE06", "@END_C_ELVE51", "@END_C_ELVE91",
    "@END_C_ELVE52", "@END_C_ELVE92", "@END_C_ELVE93", "@END_C_ELVE94", "@END_C_ELVE_END",
    "@END_C_ODRA04", "@END_C_ODRA52", "@END_C_ODRA05", "@END_C_ODRA53", "@END_C_ODRA91",
    "@END_C_ODRA92", "@END_C_ODRA93", "@END_C_ODRA94", "@END_C_ODRA_END",
};
// The longest of the 94 names, such as "@END_C_WISTRA01", has 15 characters, so each slot takes 16
// bytes with its NUL. One longer name would widen every slot.
constexpr auto kTable = PackTable<kNames>();

// The prefix has to cover every row of the table. A merge writes the table's rows itself and drops
// old records that match, so an old "@END_C_OYU01" does not come back as a second row. Unlisted
// names with this prefix are dropped too.
constexpr SkipRule kSkipRules[] = {PrefixRule("@END_")};
}  // namespace

// The table takes 94 of the 511 rows, which leaves 417 for other flags to keep; with 418 the merge
// does not fit. As there is no fresh file, the sweeps do not start this program from a missing
// save.
constexpr ToolProfile kNubicgProfile = {
    .caption = UNLOCK_GAME_TITLE " おまけ １００％",
    .game = kNubicgGame,
    .freshFile = nullptr,
    .window = {.offset = 46, .count = 511, .layout = RecordLayout::Wide},
    .unlockTable = TableOf(kTable),
    .setValue = {{0x00, 0x00, 0x01, 0x00}},
    .skipRules = {kSkipRules, std::size(kSkipRules)},
    .carryRule = nullptr,
    .nameCopy = NameCopy::WholeField,
};
// A row added twice, or one outside the skip rule's prefix, stops the build here.
static_assert(ProfileIsSound<kNubicgProfile>());
