# What every Windows program of the project is built with, and the resources
# it carries: the programs themselves and the bare program their size is
# measured against include this one file, so both are built alike.

# Small, self-contained programs: nothing beyond KERNEL32, USER32 and msvcrt.
# Optimised for size across the whole link: a program's one profile is then a
# constant, and the engine code its data never reaches goes. No unwind tables
# (without exceptions nothing reads them), no frame pointer, and data aligned
# only as the ABI asks, not padded out for vector loads that never come.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-Oz;-flto;-fomit-frame-pointer;-malign-data=abi;-fno-exceptions;-fno-rtti;-fno-asynchronous-unwind-tables;-ffunction-sections;-fdata-sections>")
add_link_options(-Oz -flto -static -s -Wl,--gc-sections)
# The same sources give the same bytes: no build folder in the image, no link time.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=;-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
add_link_options(-Wl,--no-insert-timestamp)

set(UNLOCK_RELEASE_DIR ${CMAKE_CURRENT_LIST_DIR}/../release)

# The game's title as the program's own profile shows it: its caption up to " おまけ".
function(unlock_game_title profile out)
  file(STRINGS ${profile} caption ENCODING UTF-8 REGEX "^ *\\.caption = \"")
  string(REGEX REPLACE "^ *\\.caption = \"(.+) おまけ .*$" "\\1" title "${caption}")
  if(title STREQUAL "" OR title STREQUAL caption)
    message(FATAL_ERROR "${profile}: no caption of the form \"TITLE おまけ １００％\"")
  endif()
  set(${out} "${title}" PARENT_SCOPE)
endfunction()

# Configures program NAME's version resource and manifest into DIR and sets
# OUT to the resource script. DIR/program.manifest is the manifest as embedded:
# the template's comments and indentation are for its readers, not the image.
function(unlock_program_resources name profile dir out)
  set(UNLOCK_NAME ${name})
  unlock_game_title(${profile} UNLOCK_TITLE)
  configure_file(${UNLOCK_RELEASE_DIR}/program.manifest.in ${dir}/program.manifest.full @ONLY)
  file(READ ${dir}/program.manifest.full text)
  # Comments out (CMake's expressions have no lazy match: one at a time).
  string(FIND "${text}" "<!--" at)
  while(at GREATER -1)
    string(SUBSTRING "${text}" 0 ${at} head)
    string(SUBSTRING "${text}" ${at} -1 tail)
    string(FIND "${tail}" "-->" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${UNLOCK_RELEASE_DIR}/program.manifest.in: a comment is not closed")
    endif()
    math(EXPR end "${end} + 3")
    string(SUBSTRING "${tail}" ${end} -1 tail)
    set(text "${head}${tail}")
    string(FIND "${text}" "<!--" at)
  endwhile()
  # Whitespace between tags out, runs of it inside a tag down to one space.
  string(REGEX REPLACE ">[ \t\r\n]+" ">" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+<" "<" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  file(CONFIGURE OUTPUT ${dir}/program.manifest CONTENT "${text}" @ONLY)
  set(UNLOCK_MANIFEST ${dir}/program.manifest)
  configure_file(${UNLOCK_RELEASE_DIR}/program.rc.in ${dir}/program.rc @ONLY)
  set_source_files_properties(${dir}/program.rc PROPERTIES OBJECT_DEPENDS ${dir}/program.manifest)
  set(${out} ${dir}/program.rc PARENT_SCOPE)
endfunction()
