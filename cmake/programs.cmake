# The programs, named once: tools/programs.txt. A game's line is its name,
# whose folder tools/NAME/ holds profile.cpp, game.h, main.cpp and title.h,
# and every folder with a profile.cpp is listed; "NAME restore" is the program
# that puts the games' backups back, main.cpp and title.h in tools/NAME/.

set(UNLOCK_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools)

# Sets GAMES to the games of tools/programs.txt, RESTORE to the restore
# program (empty if none) and ALL to every program, each in the list's order.
function(unlock_program_list games restore all)
  set(list_file tools/programs.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${UNLOCK_TOOLS_DIR}/programs.txt)
  file(STRINGS ${UNLOCK_TOOLS_DIR}/programs.txt lines REGEX "^[^#]")
  set(names)
  set(game_names)
  set(restore_name)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(GET words 0 name)
    list(LENGTH words count)
    set(kind game)
    if(count EQUAL 2)
      list(GET words 1 kind)
    endif()
    if(NOT name MATCHES "^[A-Z][A-Z0-9]*$" OR name IN_LIST names OR count GREATER 2
       OR NOT kind MATCHES "^(game|restore)$" OR (kind STREQUAL "restore" AND restore_name))
      message(FATAL_ERROR "${list_file}: \"${line}\" is not a new program name (capitals and digits), "
                          "alone for a game or then \"restore\" for the one restore program")
    endif()
    set(files main.cpp title.h)
    if(kind STREQUAL "game")
      list(APPEND files profile.cpp game.h)
      list(APPEND game_names ${name})
    else()
      set(restore_name ${name})
    endif()
    foreach(file IN LISTS files)
      if(NOT EXISTS ${UNLOCK_TOOLS_DIR}/${name}/${file})
        message(FATAL_ERROR "${list_file}: ${name} has no tools/${name}/${file}")
      endif()
    endforeach()
    list(APPEND names ${name})
  endforeach()
  # A folder made for a new game and left out of the list would be built by nothing.
  file(GLOB profiles CONFIGURE_DEPENDS RELATIVE ${UNLOCK_TOOLS_DIR} ${UNLOCK_TOOLS_DIR}/*/profile.cpp)
  foreach(profile IN LISTS profiles)
    get_filename_component(folder ${profile} DIRECTORY)
    if(NOT folder IN_LIST game_names)
      message(FATAL_ERROR "tools/${folder}/ is not a game of ${list_file}")
    endif()
  endforeach()
  if(NOT game_names)
    message(FATAL_ERROR "${list_file} names no game")
  endif()
  set(${games} ${game_names} PARENT_SCOPE)
  set(${restore} ${restore_name} PARENT_SCOPE)
  set(${all} ${names} PARENT_SCOPE)
endfunction()

# Sets OUT to the games of tools/programs.txt, in its order: every program
# that has a profile, and none that has not.
function(unlock_programs out)
  unlock_program_list(games restore all)
  set(${out} ${games} PARENT_SCOPE)
endfunction()

# Sets OUT to the name of NAME's constant profile: PLORIXCG -> kPlorixcgProfile.
function(unlock_profile_symbol name out)
  string(TOLOWER ${name} lower)
  string(SUBSTRING ${lower} 0 1 first)
  string(SUBSTRING ${lower} 1 -1 rest)
  string(TOUPPER ${first} first)
  set(${out} k${first}${rest}Profile PARENT_SCOPE)
endfunction()

# Sets OUT to the name of game NAME's constant facts: PLORIXCG -> kPlorixcgGame.
function(unlock_game_symbol name out)
  unlock_profile_symbol(${name} symbol)
  string(REGEX REPLACE "Profile$" "Game" symbol ${symbol})
  set(${out} ${symbol} PARENT_SCOPE)
endfunction()

# Writes into DIR all_games.cpp (from tools/all_games.cpp.in), every game's
# facts in order, and sets OUT to it. Whoever compiles it includes tools/.
function(unlock_game_registry dir out)
  unlock_programs(names)
  set(includes "")
  set(copies "")
  set(entries "")
  set(index 0)
  foreach(name IN LISTS names)
    unlock_game_symbol(${name} symbol)
    # Each game's title.h names its title by the one macro.
    string(APPEND includes "#include \"${name}/game.h\"\n#undef UNLOCK_GAME_TITLE\n")
    list(APPEND copies "    ${symbol},")
    list(APPEND entries "    &kGameCopies[${index}],")
    math(EXPR index "${index} + 1")
  endforeach()
  set(UNLOCK_GAME_INCLUDES "${includes}")
  list(JOIN copies "\n" UNLOCK_GAME_COPIES)
  list(JOIN entries "\n" UNLOCK_GAME_ENTRIES)
  configure_file(${UNLOCK_TOOLS_DIR}/all_games.cpp.in ${dir}/all_games.cpp @ONLY)
  set(${out} ${dir}/all_games.cpp PARENT_SCOPE)
endfunction()

# Writes into DIR every program's profile by name (program_profiles.h, which
# declares each profile, and all_profiles.cpp, from tools/all_profiles.cpp.in)
# and sets OUT to the sources of all profiles: all_profiles.cpp and each
# tools/NAME/profile.cpp, with the list of the games' facts
# (unlock_game_registry). Whoever compiles them includes tools/ and DIR.
function(unlock_profile_registry dir out)
  unlock_game_registry(${dir} game_sources)
  unlock_programs(names)
  set(declarations "")
  set(entries "")
  set(sources ${dir}/all_profiles.cpp)
  foreach(name IN LISTS names)
    unlock_profile_symbol(${name} symbol)
    string(APPEND declarations "extern const ToolProfile ${symbol};\n")
    list(APPEND entries "    {\"${name}\", &${symbol}},")
    list(APPEND sources ${UNLOCK_TOOLS_DIR}/${name}/profile.cpp)
  endforeach()
  list(JOIN entries "\n" UNLOCK_NAMED_PROFILES)
  file(CONFIGURE OUTPUT ${dir}/program_profiles.h CONTENT
       "// Written by cmake/programs.cmake from tools/programs.txt.\n#pragma once\n\n#include \"unlock.h\"\n\n${declarations}")
  configure_file(${UNLOCK_TOOLS_DIR}/all_profiles.cpp.in ${dir}/all_profiles.cpp @ONLY)
  set(${out} ${sources} ${game_sources} PARENT_SCOPE)
endfunction()
