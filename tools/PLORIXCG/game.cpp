// PLORIXCG: where its save is.
#include "games.h"
#include "profile_kit.h"
#include "title.h"

// The section's spelling, PELORIX, differs from the program's PLORIXCG and is used as written.
constexpr GameFacts kPlorixcgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "PELORIX_SEC",
    .saveFileName = "plrxcon.sav",
    .gameCheck = nullptr,
};
static_assert(GameIsSound(kPlorixcgGame));
