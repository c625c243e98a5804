# The Windows builds, named once: the configure presets of CMakePresets.json
# that have a toolchain file, in their order (i686, x86_64). The test kit
# reads the same list (tests/support/testkit.py arches).

# Sets OUT to the names of the Windows builds.
function(unlock_windows_arches out)
  set(presets_file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../CMakePresets.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${presets_file})
  file(READ ${presets_file} presets)
  string(JSON count LENGTH "${presets}" configurePresets)
  math(EXPR last "${count} - 1")
  set(arches)
  foreach(i RANGE ${last})
    string(JSON toolchain ERROR_VARIABLE no_toolchain GET "${presets}" configurePresets ${i} toolchainFile)
    if(NOT no_toolchain)
      string(JSON name GET "${presets}" configurePresets ${i} name)
      list(APPEND arches ${name})
    endif()
  endforeach()
  set(${out} ${arches} PARENT_SCOPE)
endfunction()
