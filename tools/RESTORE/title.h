// What the version resource's FileDescription (release/program.rc.in) names
// this program by, UTF-8: it serves every game, so no game's title.
#pragma once
#define UNLOCK_FILE_DESCRIPTION "おまけ１００％ 改造前に戻す"
