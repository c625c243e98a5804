// RAGO2CG: what its unlocker and the restore know of the game: where its save is,
// and the executable that proves its folder.
#pragma once

#include "profile_kit.h"
#include "title.h"

inline constexpr GameFacts kRago2cgGame = {
    .title = UNLOCK_GAME_TITLE,
    .iniSection = "RAGOMINA2",
    .saveFileName = "rag2con.sav",
    .gameCheck = {"RAGOMI2.EXE"},
};
