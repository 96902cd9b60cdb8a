# How a test is registered, once for the whole tree: natively, or for the Windows build under Wine
# (cmake/wine_tests.cmake) with the fixture that starts and ends it. Included by the top level before
# testing/, fuzz/ and tests/.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/wine_tests.cmake)  # brings GoogleTest, built with the mingw compilers
elseif(TARNVEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# What runs a Windows program from a script (empty natively): a script test puts it before the program.
if(NOT DEFINED TARNVEL_TEST_EMULATOR)
  set(TARNVEL_TEST_EMULATOR "")
endif()

# tarnvel_test(NAME [SOURCES file...] [LIBRARIES library...] [OWN_MAIN] [PROPERTIES property value...])
#   A GoogleTest program built from NAME.cpp and SOURCES, linked with LIBRARIES and GoogleTest's main
#   (OWN_MAIN: the program brings its own), warnings on; each of its tests is listed by ctest when it
#   starts (so the build itself never runs Wine) and carries PROPERTIES.
# tarnvel_test(NAME [HOST] COMMAND command arg... [PROPERTIES property value...])
#   A test that runs a command; a target named first runs under Wine in the Windows build. HOST: a
#   command of this machine that needs no Wine (a check of a Windows program's file).
function(tarnvel_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN;HOST" "" "SOURCES;LIBRARIES;COMMAND;PROPERTIES")
  # The crash records' state folder and index of a test's repairs stay in the build tree, never the user's.
  list(APPEND arg_PROPERTIES ENVIRONMENT_MODIFICATION "XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/test-state")
  set(fixture "")
  if(WIN32 AND CMAKE_CROSSCOMPILING AND NOT arg_HOST)
    set(fixture wine)
  endif()
  if(arg_COMMAND)
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES} FIXTURES_REQUIRED "${fixture}")
    return()
  endif()
  add_executable(${name} ${name}.cpp ${arg_SOURCES})
  if(arg_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  tarnvel_warnings(${name})
  if(fixture)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES ${arg_PROPERTIES} FIXTURES_REQUIRED ${fixture})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
