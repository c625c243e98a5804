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

# Configures program NAME's version resource and manifest into DIR and sets
# OUT to the resource script. FOLDER holds the program's sources: the script
# includes its title.h, as the profile does. DIR/program.manifest is the
# manifest as embedded (release/program.manifest.md says what it holds).
function(unlock_program_resources name folder dir out)
  set(UNLOCK_NAME ${name})
  set(UNLOCK_TITLE_HEADER ${folder}/title.h)
  set(UNLOCK_MANIFEST ${dir}/program.manifest)
  # The template's one line without its line end, which configure_file would keep.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${UNLOCK_RELEASE_DIR}/program.manifest.in)
  file(READ ${UNLOCK_RELEASE_DIR}/program.manifest.in manifest)
  string(STRIP "${manifest}" manifest)
  file(CONFIGURE OUTPUT ${UNLOCK_MANIFEST} CONTENT "${manifest}" @ONLY)
  configure_file(${UNLOCK_RELEASE_DIR}/program.rc.in ${dir}/program.rc @ONLY)
  set_source_files_properties(${dir}/program.rc PROPERTIES OBJECT_DEPENDS "${UNLOCK_MANIFEST};${UNLOCK_TITLE_HEADER}")
  set(${out} ${dir}/program.rc PARENT_SCOPE)
endfunction()
