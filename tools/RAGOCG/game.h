// RAGOCG: what its unlocker and the restore know of the game: where its save is,
// and the executable that proves its folder.
#pragma once

#include "profile_kit.h"
#include "title.h"

inline constexpr GameFacts kRagocgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "RAGOMINA",
    .saveFileName = "ragocon.sav",
    .gameCheck = {"WRAGOMI.EXE"},
};
