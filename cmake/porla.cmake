# Shared build helpers: warning flags and the per-folder test executables.

# PORLA_WERROR (CI's ordinary build) turns every warning into an error, so that the build stays
# free of them.
option(PORLA_WERROR "Treat compiler warnings as errors" OFF)
function(porla_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${PORLA_WERROR}>:-Werror>)
endfunction()

# porla_test_dir(<name> <folder> LIBS <libs...>): builds every tests/*.cpp of the folder into
# one GoogleTest program <name> and registers each test case with CTest. Fixtures sit in
# <folder>/tests/fixtures and are reached through PORLA_FIXTURES.
function(porla_test_dir name folder)
  if(NOT PORLA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${folder}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  porla_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PORLA_FIXTURES="${folder}/tests/fixtures"
    PORLA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PORLA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    PORLA_DATA_DIR="${PORLA_DATA_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# porla_sources(<target> <folder>): adds every .cpp of the folder (not its tests) to a target.
function(porla_sources target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  target_sources(${target} PRIVATE ${sources})
endfunction()
