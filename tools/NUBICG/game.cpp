// NUBICG: where its save is.
#include "games.h"
#include "profile_kit.h"
#include "title.h"

constexpr GameFacts kNubicgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "NUBI_SEC",
    .saveFileName = "nubicon.sav",
    .gameCheck = nullptr,
};
// Checked at compile time, so facts that fail the check stop the build.
static_assert(GameIsSound(kNubicgGame));
