// PLORIXCG: what its unlocker and the restore know of the game: where its save is.
#pragma once

#include "profile_kit.h"
#include "title.h"

inline constexpr GameFacts kPlorixcgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "PELORIX_SEC",
    .saveFileName = "plrxcon.sav",
    .gameCheck = {nullptr},
};
