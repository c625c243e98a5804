// The games' facts (tools/NAME/game.cpp), which each game's profile points to
// and the restore reads; the restore links them without any flag table.
#pragma once

#include "unlock.h"

// extern const GameFacts kPlorixcgGame; ... one per game of tools/programs.txt,
// written into the build tree by cmake/programs.cmake.
#include "program_games.h"
