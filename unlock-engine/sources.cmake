# The engine's source files, named once: every build that compiles the engine
# (the programs', the native tests', the benchmark's, the fuzzer's) includes this.
set(UNLOCK_ENGINE_SOURCES merge.cpp run.cpp game_check.cpp fresh_save.cpp publish_new_file.cpp restore.cpp)
list(TRANSFORM UNLOCK_ENGINE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_FILE})
