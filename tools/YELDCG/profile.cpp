// YELDCG: the lower-case "@end_" picture, flag and okazu families.
#include <iterator>

#include "game.h"
#include "profile_kit.h"
#include "profiles.h"
#include "title.h"

namespace {
// Rows in the order the game lists them; the order is written as it stands.
constexpr const char* kNames[] = {
    "@end_cg_cg001", "@end_cg_cg002", "@end_cg_cg003", "@end_cg_cg004", "@end_cg_cg005",
    "@end_cg_cg007", "@end_cg_cg008", "@end_cg_cg009", "@end_cg_cg010", "@end_cg_cg011",
    "@end_cg_cg012", "@end_cg_cg013a", "@end_cg_cg013b", "@end_cg_cg014", "@end_cg_cg015",
    "@end_cg_cg016", "@end_cg_cg017", "@end_cg_cg018", "@end_cg_cg019", "@end_cg_cg020",
    "@end_cg_cg021", "@end_cg_cg022", "@end_cg_cg023", "@end_cg_cg024", "@end_cg_cg025",
    "@end_cg_cg026", "@end_cg_cg027", "@end_cg_cg028", "@end_cg_cg029", "@end_cg_cg030",
    "@end_cg_cg031", "@end_cg_cg032", "@end_cg_cg033", "@end_cg_cg034", "@end_cg_cg035",
    "@end_cg_cg036", "@end_cg_cg037", "@end_cg_cg038", "@end_cg_cg039", "@end_cg_hcg001",
    "@end_cg_hcg002", "@end_cg_hcg003", "@end_cg_hcg004", "@end_cg_hcg005", "@end_cg_hcg006",
    "@end_cg_hcg007", "@end_cg_hcg008", "@end_cg_hcg009", "@end_cg_hcg010", "@end_cg_hcg011",
    "@end_cg_hcg012", "@end_cg_hcg013", "@end_cg_hcg014", "@end_cg_hcg015", "@end_cg_hcg016",
    "@end_cg_hcg017", "@end_cg_hcg018", "@end_cg_hcg019", "@end_cg_hcg020", "@end_cg_hcg021",
    "@end_cg_hcg022", "@end_cg_hcg023", "@end_cg_hcg024", "@end_cg_hcg025", "@end_cg_hcg026",
    "@end_cg_hcg027", "@end_cg_hcg028", "@end_cg_hcg029", "@end_cg_hcg030", "@end_cg_hcg031",
    "@end_cg_hcg032", "@end_cg_hcg033", "@end_cg_hcg034", "@end_cg_hcg035", "@end_cg_hcg036",
    "@end_cg_hcg037", "@end_cg_hcg038", "@end_cg_hcg039", "@end_cg_hcg040", "@end_cg_hcg041",
    "@end_cg_hcg042", "@end_cg_hcg043", "@end_cg_hcg044", "@end_cg_hcg045", "@end_cg_hcg046",
    "@end_cg_hcg047", "@end_cg_hcg048", "@end_cg_hcg049", "@end_cg_hcg050", "@end_cg_hcg051",
    "@end_cg_hcg052", "@end_cg_hcg053", "@end_cg_hcg054", "@end_cg_hcg055", "@end_flag01",
    "@end_flag02", "@end_flag03", "@end_flag04", "@end_flag05", "@end_flag06", "@end_flag07",
    "@end_flag08", "@end_flag09", "@end_flag10", "@end_flag11", "@end_flag12", "@end_flag13",
    "@end_okazu_1", "@end_okazu_2", "@end_okazu_3", "@end_okazu_4", "@end_okazu_5", "@end_okazu_6",
    "@end_okazu_7", "@end_okazu_8", "@end_okazu_9", "@end_okazu_10", "@end_okazu_11",
    "@end_okazu_12", "@end_okazu_13", "@end_oka_exist",
};
// The 121 rows are written from the first record on, and kept old flags follow them. The first of
// those lands in record 121, at byte 8 + 121 * 32 = 3880 of the save, and at most 391 fit.
constexpr auto kTable = PackTable<kNames>();

// Names are compared byte for byte, so case counts: an old "@end_flag01" is dropped because the
// table writes it anew, while "@END_FLAG01" would be kept as a flag of its own. A new row outside
// this prefix needs a rule too, or its old record would stay as a duplicate.
constexpr SkipRule kSkipRules[] = {PrefixRule("@end_")};
}  // namespace

// Without a template there is nothing to make a missing save from. EnsureSaveFile reads through
// freshFile unconditionally, so it may be called only for a profile that has one. UpToTerminator
// copies a kept name as far as its NUL; the rest of the field stays zero from the merge's
// clearing, so old bytes behind the NUL are not carried over. The value is still copied whole.
constexpr ToolProfile kYeldcgProfile = {
    .caption = UNLOCK_GAME_TITLE " おまけ １００％",
    .game = kYeldcgGame,
    .freshFile = nullptr,
    .window = {.offset = 8, .count = 512, .layout = RecordLayout::Wide},
    .unlockTable = TableOf(kTable),
    .setValue = {{0x01, 0x00, 0x00, 0x00}},
    .skipRules = {kSkipRules, std::size(kSkipRules)},
    .carryRule = nullptr,
    .nameCopy = NameCopy::UpToTerminator,
};
static_assert(ProfileIsSound<kYeldcgProfile>());
