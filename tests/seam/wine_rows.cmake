# Writes OUT: for each Windows build of ARCHES a CTest entry a row of the
# contract, seam.win32.ARCH.<the row's GoogleTest name>, which gives that row's
# verdict (VERDICT) from the one run of every row of EXE_ARCH under Wine
# (seam.win32.ARCH.rows, which keeps its output in WORK/ARCH-rows.log). The rows
# are those that LIST, the native build of the same table, gives with --gtest_list_tests.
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
      string(APPEND out "add_test([==[seam.win32.${arch}.${name}]==] \"${PYTHON}\" \"${VERDICT}\" "
                        "\"${WORK}/${arch}-rows.log\" [==[${name}]==])\n"
                        "set_tests_properties([==[seam.win32.${arch}.${name}]==] PROPERTIES "
                        "FIXTURES_REQUIRED seam_rows_${arch} TIMEOUT 60 LABELS e2e)\n")
    endforeach()
  endif()
endforeach()
file(WRITE ${OUT} "${out}")
