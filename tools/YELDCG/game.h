// YELDCG: what its unlocker and the restore know of the game: where its save is.
#pragma once

#include "profile_kit.h"
#include "title.h"

inline constexpr GameFacts kYeldcgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "YELD_SEC",
    .saveFileName = "yeldcfg.sav",
    .gameCheck = {nullptr},
};
