# The Windows build's tests run under Wine inside Xvfb; included by the top level before any test
# target, so that every add_test of a Windows program, here or in a subfolder, goes through Wine.
# The private prefix and the display's number live in build/win32/wine. The fixture "wine" starts Xvfb,
# a persistent wineserver and Wine's own services before the first test that requires it, and ends
# them all after the last.
set(TARNVEL_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(TARNVEL_WINE_RUN ${PROJECT_SOURCE_DIR}/tests/win32/wine_run.sh ${TARNVEL_WINE_STATE})
# Replaces the toolchain's plain wine, which would run in ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNVEL_WINE_RUN})

add_test(NAME wine_start COMMAND ${PROJECT_SOURCE_DIR}/tests/win32/wine_fixture.sh start ${TARNVEL_WINE_STATE})
add_test(NAME wine_stop COMMAND ${PROJECT_SOURCE_DIR}/tests/win32/wine_fixture.sh stop ${TARNVEL_WINE_STATE})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
# What a plain add_test of a Windows program sets as FIXTURES_REQUIRED (empty in a native build), so
# that it runs between wine_start and wine_stop.
set(TARNVEL_WINE_FIXTURE wine)

if(NOT TARNVEL_BUILD_TESTS)
  return()  # the shipped programs' tree: its checks are scripts
endif()

# GoogleTest from Debian's sources, built with the same mingw compilers as the program; it brings
# the targets GTest::gtest, GTest::gtest_main and GTest::gmock that find_package gives natively.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# A GoogleTest program of the Windows build: its tests are listed by ctest when it starts (so the build
# itself never runs Wine), each runs under Wine with the fixture.
function(tarnvel_wine_test target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${ARGN}
                       PROPERTIES FIXTURES_REQUIRED wine)
endfunction()
