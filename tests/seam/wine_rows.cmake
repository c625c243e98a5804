# Writes OUT: for each Windows build of ARCHES a CTest entry a row of the
# contract, seam.win32.ARCH.<the row's GoogleTest name>, which runs that row
# alone in EXE_ARCH under Wine (RUNNER run WORK). The rows are those that LIST,
# the native build of the same table, gives with --gtest_list_tests.
execute_process(COMMAND ${LIST} --gtest_list_tests OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${LIST} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE ";" "," listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(out "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*\\.)$")
    set(suite ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  ([^ ]+)")
    set(name ${suite}${CMAKE_MATCH_1})
    foreach(arch IN LISTS ARCHES)
      string(APPEND out "add_test([==[seam.win32.${arch}.${name}]==] \"${PYTHON}\" \"${RUNNER}\" run \"${WORK}\" "
                        "\"${EXE_${arch}}\" [==[--gtest_filter=${name}]==])\n"
                        "set_tests_properties([==[seam.win32.${arch}.${name}]==] PROPERTIES "
                        "FIXTURES_REQUIRED seam_wine TIMEOUT 60 LABELS e2e)\n")
    endforeach()
  endif()
endforeach()
file(WRITE ${OUT} "${out}")
