// The game's title, UTF-8: the dialogs' caption (profile.cpp) and the version
// resource's FileDescription (release/program.rc.in) are both made from it.
#pragma once
#define UNLOCK_GAME_TITLE "ラゴミナ２"
