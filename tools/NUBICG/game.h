// NUBICG: what its unlocker and the restore know of the game: where its save is.
#pragma once

#include "profile_kit.h"
#include "title.h"

inline constexpr GameFacts kNubicgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "NUBI_SEC",
    .saveFileName = "nubicon.sav",
    .gameCheck = {nullptr},
};
