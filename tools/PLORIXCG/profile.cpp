// PLORIXCG: the "@END_CG" picture flags and the "@END_NO" flags.
#include <iterator>

#include "game.h"
#include "profile_kit.h"
#include "profiles.h"
#include "title.h"

namespace {
// Rows in the order the game lists them; the order is written as it stands.
constexpr const char* kNames[] = {
    "@END_CG001", "@END_CG002", "@END_CG004", "@END_CG005", "@END_CG006", "@END_CG006B",
    "@END_CG008", "@END_CG010", "@END_CG015", "@END_CG015A", "@END_CG016", "@END_CG021",
    "@END_CG022", "@END_CG022A", "@END_CG026", "@END_CG026A", "@END_CG026B", "@END_CG026C",
    "@END_CG027", "@END_CG028", "@END_CG030", "@END_CG031", "@END_CG032", "@END_CG032A",
    "@END_CG033", "@END_CG033A", "@END_CG033B", "@END_CG033C", "@END_CG035", "@END_CG036",
    "@END_CG046", "@END_CG046A", "@END_CG046B", "@END_CG046C", "@END_CG046D", "@END_CG047",
    "@END_CG048", "@END_CG048A", "@END_CG048B", "@END_CG048C", "@END_CG049", "@END_CG049A",
    "@END_CG049B", "@END_CG049C", "@END_CG050A", "@END_CG050B", "@END_CG050C", "@END_CG052",
    "@END_CG052A", "@END_CG052B", "@END_CG052C", "@END_CG053", "@END_CG053A", "@END_CG053B",
    "@END_CG053C", "@END_CG053E", "@END_CG053F", "@END_CG056", "@END_CG056A", "@END_CG057",
    "@END_CG058", "@END_CG058A", "@END_CG058B", "@END_CG059", "@END_CG060", "@END_CG061",
    "@END_CG061A", "@END_CG061B", "@END_CG061C", "@END_CG061D", "@END_CG061F", "@END_CG063A",
    "@END_CG069", "@END_CG070", "@END_CG070A", "@END_CG072", "@END_CG072A", "@END_CG074",
    "@END_CG075", "@END_CG076", "@END_CG077", "@END_CG079", "@END_CG081", "@END_CG082",
    "@END_CG083", "@END_CG084", "@END_CG086", "@END_CG086A", "@END_CG087", "@END_CG087A",
    "@END_CG087B", "@END_CG087C", "@END_CG087E", "@END_CG088", "@END_CG089", "@END_CG089A",
    "@END_CG090", "@END_CG092", "@END_CG093A", "@END_CG093B", "@END_CG093C", "@END_CG093D",
    "@END_CG095", "@END_CG095A", "@END_CG097", "@END_CG099", "@END_CG100", "@END_CG101",
    "@END_CG102", "@END_CG102B", "@END_CG102C", "@END_CG102D", "@END_CG102E", "@END_CG102F",
    "@END_CG102G", "@END_CG103", "@END_CG103A", "@END_CG103B", "@END_CG105", "@END_CG106",
    "@END_CG106A", "@END_CG106B", "@END_CG106C", "@END_CG106D", "@END_CG107", "@END_CG109",
    "@END_CG110", "@END_CG110A", "@END_CG110B", "@END_CG110C", "@END_CG112", "@END_CG112A",
    "@END_CG115", "@END_CG115A", "@END_CG115B", "@END_CG116", "@END_CG116A", "@END_CG116B",
    "@END_CG116C", "@END_CG117", "@END_CG120", "@END_CG121", "@END_CG122", "@END_CG123",
    "@END_CG125", "@END_CG126", "@END_CG126A", "@END_CG127", "@END_CG128", "@END_CG128A",
    "@END_CG128B", "@END_CG129", "@END_CG129A", "@END_CG129B", "@END_CG129C", "@END_CG131",
    "@END_CG132", "@END_CG132A", "@END_CG133", "@END_CG133B", "@END_CG133C", "@END_CG133D",
    "@END_CG138", "@END_CG138A", "@END_CG138B", "@END_CG139", "@END_CG139A", "@END_CG139B",
    "@END_CG139C", "@END_CG140", "@END_CG140A", "@END_CG140B", "@END_CG141", "@END_CG141A",
    "@END_CG142", "@END_CG143", "@END_CG144", "@END_CG145", "@END_CG147A", "@END_CG147B",
    "@END_CG147C", "@END_CG147D", "@END_CG147E", "@END_CG147F", "@END_CG148", "@END_CG149",
    "@END_CG150", "@END_CG151", "@END_CG151A", "@END_CG153", "@END_CG153A", "@END_CG154A",
    "@END_CG154B", "@END_CG156", "@END_CG156A", "@END_CG156B", "@END_CG159", "@END_CG159A",
    "@END_CG159B", "@END_CG160", "@END_CG160A", "@END_CG160B", "@END_CG160C", "@END_CG161C",
    "@END_CG164", "@END_CG164A", "@END_CG164B", "@END_CG165", "@END_CG166", "@END_CG166A",
    "@END_CG168", "@END_CG168A", "@END_CG169", "@END_CG169A", "@END_CG170", "@END_CG170A",
    "@END_CG171", "@END_NO01", "@END_NO02", "@END_NO03", "@END_NO04", "@END_NO05", "@END_NO06",
    "@END_NO07", "@END_NO08", "@END_NO09", "@END_NO10", "@END_NO11", "@END_NO12", "@END_NO13",
    "@END_NO14", "@END_NO15", "@END_NO16", "@END_NO17", "@END_NO18", "@END_NO19",
};
// There are 236 names, 217 of them "@END_CG" and 19 "@END_NO". The longest, such as "@END_CG006B",
// have 11 characters, so slots are 12 bytes wide with the NUL and the whole table takes 2832
// bytes. The slots are narrower than the wide layout's 28-byte name field, and the rest of each
// written field is zero.
constexpr auto kTable = PackTable<kNames>();

// One rule serves both families, since "@END_CG" and "@END_NO" share these five characters. It
// must match every row, or an old record of a listed flag would be kept beside the new one. It
// also drops unlisted names, such as an old "@END_CG003", while "@END" without the underscore is
// kept.
constexpr SkipRule kSkipRules[] = {PrefixRule("@END_")};
}  // namespace

// The table's 236 rows come first in the merged window, and 276 of the 512 are left for flags to
// keep. The value is 65536 with its lowest byte first, one of those RealisticSave also gives to
// rows, so some flags there are already set before a run. WholeField keeps the leftovers after a
// kept name's NUL, where UpToTerminator would zero them. With no carry rule, no old flag's value
// is carried into a table row.
constexpr ToolProfile kPlorixcgProfile = {
    .caption = UNLOCK_GAME_TITLE " おまけ １００％",
    .game = kPlorixcgGame,
    .freshFile = nullptr,
    .window = {.offset = 14, .count = 512, .layout = RecordLayout::Wide},
    .unlockTable = TableOf(kTable),
    .setValue = {{0x00, 0x00, 0x01, 0x00}},
    .skipRules = {kSkipRules, std::size(kSkipRules)},
    .carryRule = nullptr,
    .nameCopy = NameCopy::WholeField,
};
// Among other things this refuses a repeated name, a name that is not a flag, a row the skip rule
// misses and slots wider than the name field, so a slip in the long list above fails the build
// instead of a run.
static_assert(ProfileIsSound<kPlorixcgProfile>());
