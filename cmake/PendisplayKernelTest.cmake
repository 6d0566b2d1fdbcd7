# Guest tests: test programs that run in a QEMU guest on Debian 12's kernel, one boot a test suite.
# tests/kernel/CMakeLists.txt builds the guest image and the kernel-side doubles and declares every
# guest test with pendisplay_kernel_test, whichever layer it tests; tests/behaviour declares the guest
# build of its cases.
set(PENDISPLAY_GUEST_CACHE ${PROJECT_SOURCE_DIR}/.cache/guest CACHE PATH
  "Where the guest's kernel and base initramfs are kept, shared by every build folder")

# pendisplay_kernel_test(name sources... [EXTRA paths...] [ENV NAME=VALUE...]
#                        [TIMEOUT seconds] [MEMORY megabytes] [DESKTOP] [SERIAL])
# builds a GoogleTest program against the real library and the kernel-side
# doubles, and registers one ctest entry per test suite: "name.Suite", one
# guest boot each, in which every test runs in a process of its own. EXTRA
# files and folders go into the guest at their own paths beside the program
# and its libraries; ENV settings are exported to the program in the guest;
# TIMEOUT bounds one boot; MEMORY sizes the guest (512 MB unless given);
# DESKTOP boots it as run-guest.sh --desktop does, for a Wayland compositor.
# SERIAL runs each boot alone: a desktop under emulation, beside a dozen
# other tests on a many-core host, starves and loses events.
function(pendisplay_kernel_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DESKTOP;SERIAL" "TIMEOUT;MEMORY" "EXTRA;ENV")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  if(NOT arg_MEMORY)
    set(arg_MEMORY 512)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${PENDISPLAY_WARNINGS})
  target_link_libraries(${name} PRIVATE pendisplay kernel_support test_support GTest::gtest_main)

  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${name}_guest_tests.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_guest_include.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D program=$<TARGET_FILE:${name}>
      -D name=${name}
      -D runner=${PROJECT_SOURCE_DIR}/tests/kernel/run-guest.sh
      -D each_test=${PROJECT_SOURCE_DIR}/tests/kernel/each-test.sh
      -D cache=${PENDISPLAY_GUEST_CACHE}
      -D timeout=${arg_TIMEOUT}
      -D memory=${arg_MEMORY}
      -D desktop=${arg_DESKTOP}
      -D serial=${arg_SERIAL}
      "-D extra=${arg_EXTRA}"
      "-D env=${arg_ENV}"
      -D output=${listing}
      -P ${PROJECT_SOURCE_DIR}/tests/kernel/list_guest_tests.cmake
    BYPRODUCTS ${listing}
    VERBATIM)
  # A program that was never built or listed still shows, as a failing entry.
  file(WRITE ${include_file}
    "if(EXISTS \"${listing}\")\n"
    "  include(\"${listing}\")\n"
    "else()\n"
    "  add_test(${name}.NOT_BUILT ${name}_NOT_BUILT)\n"
    "  set_tests_properties(${name}.NOT_BUILT PROPERTIES LABELS kernel)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
