# cmake/mingw-i686.cmake with the compilers of MinGW's posix thread model (see CMakeLists.txt).
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/mingw-i686.cmake)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
