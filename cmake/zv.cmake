set(ZV_STD_HEADERS <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <optional> <set>
    <string> <string_view> <system_error> <utility> <vector>)

# One precompiled header for every library of the program and one for every
# test executable, instead of one per target: the targets' compile options
# are the same, so a single parse of the standard (and test framework)
# headers serves them all.  Each holder is a one-file object library.
set(ZV_PCH_DIR ${CMAKE_CURRENT_LIST_DIR})
function(zv_pch_holders)
  if(TARGET zv_pch)
    return()
  endif()
  add_library(zv_pch OBJECT ${ZV_PCH_DIR}/pch_holder.cpp)
  target_include_directories(zv_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_precompile_headers(zv_pch PRIVATE ${ZV_STD_HEADERS})
  if(ZV_TESTS)
    add_library(zv_test_pch OBJECT ${ZV_PCH_DIR}/pch_holder.cpp)
    target_include_directories(zv_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(zv_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(zv_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${ZV_STD_HEADERS})
    zv_test_options(zv_test_pch)
  endif()
endfunction()

# zv_test_options(TARGET)
#
# The build options of a test executable's own files: no optimisation (the
# expanded test macros cost five times as much to build at -O2 and gain
# nothing; the code under test keeps its own options) with line tables.
function(zv_test_options target)
  target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()

# zv_test_executable(TARGET [LABEL label] [SHARDS n] [WORKING_DIRECTORY dir])
#
# A GoogleTest executable of the suite.  Its files are compiled a few at a
# time as one translation unit (unity build: the test framework's templates
# are instantiated and generated once per batch instead of once per file),
# with the shared test PCH.  It is registered with CTest as SHARDS parts,
# each running its share of the tests in one process (GoogleTest's
# sharding): starting a sanitized executable once per test costs more than
# most tests take.  An executable with long tests (terminals, processes,
# kill loops) gets more parts, which CTest starts first, so that two cores
# stay busy to the end.  Run one test with the executable and
# --gtest_filter.
function(zv_test_executable target)
  cmake_parse_arguments(ARG "" "LABEL;SHARDS;WORKING_DIRECTORY" "" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 4)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  zv_pch_holders()
  target_link_libraries(${target} PRIVATE zv_testing GTest::gtest GTest::gtest_main GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM zv_test_pch)
  zv_test_options(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZV_TEST_UNITY_BATCH})
  target_compile_definitions(${target} PRIVATE
    ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}.${i} COMMAND ${target} --gtest_brief=1
      WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    set_tests_properties(${target}.${i} PROPERTIES LABELS ${ARG_LABEL} COST ${ARG_SHARDS}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()
set(ZV_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together as one translation unit (1: each alone)")
set(ZV_UNITY_BATCH 8 CACHE STRING "Program files of a library compiled together as one translation unit (1: each alone)")

# zv_layer(NAME DEPS dep...)
#
# One static library per layer folder: every *.cpp of the folder except the
# *_test.cpp, *_fuzz.cpp and *_main.cpp (program entry) files.  The *_test.cpp files of the folder form one
# GoogleTest executable `<name>_tests`, registered with CTest.  Sources are
# globbed so that adding a file needs no edit here.
function(zv_layer name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_main.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(fuzzers)
    list(REMOVE_ITEM srcs ${fuzzers})
  endif()
  if(mains)
    list(REMOVE_ITEM srcs ${mains})
  endif()
  set(lib zv_${name})
  if(srcs)
    add_library(${lib} STATIC ${srcs})
    # The standard headers nearly every file of the program includes, parsed
    # once per library instead of once per file.
    zv_pch_holders()
    target_precompile_headers(${lib} REUSE_FROM zv_pch)
    # A library's files are compiled a few at a time as one translation
    # unit: the templates they share are generated once per batch.  Names
    # at file scope (unnamed namespaces) must therefore differ between the
    # files of a folder.
    set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZV_UNITY_BATCH})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} INTERFACE ${ARG_DEPS})
  endif()
  if(ZV_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${lib} ${ARG_TEST_DEPS})
    zv_test_executable(${name}_tests SHARDS ${ARG_SHARDS})
  endif()
  # A fuzz target is built as a replay program: it runs the target over the
  # files named on its command line (a corpus), so it works without libFuzzer.
  foreach(f ${fuzzers})
    get_filename_component(fname ${f} NAME_WE)
    if(NOT TARGET zv_fuzz_main)
      add_library(zv_fuzz_main OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz_main.cpp)
      target_include_directories(zv_fuzz_main PRIVATE ${PROJECT_SOURCE_DIR})
    endif()
    add_executable(${fname} ${f})
    target_link_libraries(${fname} PRIVATE ${lib} zv_fuzz_main)
    # A short mutation run over the seed corpus tests/fuzz/<target>/ (or
    # random bytes) is part of the test suite.
    if(ZV_TESTS)
      set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/${fname})
      if(EXISTS ${corpus})
        add_test(NAME ${fname}_smoke COMMAND ${fname} --mutate 300 ${corpus})
      else()
        add_test(NAME ${fname}_smoke COMMAND ${fname} --mutate 3000)
      endif()
      set_tests_properties(${fname}_smoke PROPERTIES LABELS fuzz TIMEOUT 300)
    endif()
  endforeach()
endfunction()
