// RAGO2CG: where its save is and the executable that proves its folder.
#include "games.h"
#include "profile_kit.h"
#include "title.h"

namespace {
constexpr GameCheck kGameCheck = {"RAGOMI2.EXE"};
}  // namespace

constexpr GameFacts kRago2cgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "RAGOMINA2",
    .saveFileName = "rag2con.sav",
    .gameCheck = &kGameCheck,
};
static_assert(GameIsSound(kRago2cgGame));
