# Lists the test suites of a guest test program and writes one ctest entry per suite, each a guest boot.
execute_process(COMMAND ${program} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${program} --gtest_list_tests failed: ${result}")
endif()

set(extra_args "")
foreach(path IN LISTS extra)
  string(APPEND extra_args " --extra [==[${path}]==]")
endforeach()
foreach(setting IN LISTS env)
  string(APPEND extra_args " --env [==[${setting}]==]")
endforeach()
if(desktop)
  string(APPEND extra_args " --desktop")
endif()

set(serial_property "")
if(serial)
  set(serial_property " RUN_SERIAL TRUE")
endif()
math(EXPR ctest_timeout "${timeout} + 60")
set(content "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite line starts in column 0 and ends with a dot (or a dot and a comment).
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND content
      "add_test([==[${name}.${suite}]==] [==[${runner}]==] --cache [==[${cache}]==] --timeout ${timeout} --memory ${memory}${extra_args}"
      " --extra [==[${program}]==] [==[${each_test}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}.${suite}]==] PROPERTIES LABELS kernel TIMEOUT ${ctest_timeout}"
      " FIXTURES_REQUIRED guest_image PROCESSORS 2${serial_property})\n")
  endif()
endforeach()
if(content STREQUAL "")
  set(content "add_test(${name}.NO_TESTS ${name}_NO_TESTS)\nset_tests_properties(${name}.NO_TESTS PROPERTIES LABELS kernel)\n")
endif()
file(WRITE ${output} "${content}")
