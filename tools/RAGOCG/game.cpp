// RAGOCG: where its save is and the executable that proves its folder.
#include "games.h"
#include "profile_kit.h"
#include "title.h"

namespace {
constexpr GameCheck kGameCheck = {"WRAGOMI.EXE"};
}  // namespace

constexpr GameFacts kRagocgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "RAGOMINA",
    .saveFileName = "ragocon.sav",
    .gameCheck = &kGameCheck,
};
static_assert(GameIsSound(kRagocgGame));
