// YELDCG: where its save is.
#include "games.h"
#include "profile_kit.h"
#include "title.h"

// The null gameCheck names no executable; the extern from games.h makes this linkable.
constexpr GameFacts kYeldcgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "YELD_SEC",
    .saveFileName = "yeldcfg.sav",
    .gameCheck = nullptr,
};
static_assert(GameIsSound(kYeldcgGame));
