# The Windows build's tests run under Wine inside Xvfb; included by cmake/tarnvel_test.cmake before any
# test target, so that every test of a Windows program, in any folder, goes through Wine.
# The private prefix and the display's number live in build/win32/wine. The fixture "wine" starts Xvfb,
# a persistent wineserver and Wine's own services before the first test that requires it, and ends
# them all after the last.
set(TARNVEL_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(TARNVEL_WINE_RUN ${PROJECT_SOURCE_DIR}/testing/wine/wine_run.sh ${TARNVEL_WINE_STATE})
# Replaces the toolchain's plain wine, which would run in ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNVEL_WINE_RUN})
# The same for a test script that starts a Windows program itself.
set(TARNVEL_TEST_EMULATOR ${TARNVEL_WINE_RUN})

add_test(NAME wine_start COMMAND ${PROJECT_SOURCE_DIR}/testing/wine/wine_fixture.sh start ${TARNVEL_WINE_STATE})
add_test(NAME wine_stop COMMAND ${PROJECT_SOURCE_DIR}/testing/wine/wine_fixture.sh stop ${TARNVEL_WINE_STATE})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
if(NOT TARNVEL_BUILD_TESTS)
  return()  # the shipped programs' tree: its checks are scripts and a plain program
endif()

# GoogleTest from Debian's sources, built with the same mingw compilers as the program; it brings
# the targets GTest::gtest, GTest::gtest_main and GTest::gmock that find_package gives natively.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)
