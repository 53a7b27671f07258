set(ZV_STD_HEADERS <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <optional> <set>
    <string> <string_view> <system_error> <utility> <vector>)

# zv_test_target(TARGET)
#
# The build options of a test executable's own files: no optimisation (the
# expanded test macros cost five times as much to build at -O2 and gain
# nothing; the code under test keeps its own options) with full debug
# information.
function(zv_test_target target)
  target_compile_options(${target} PRIVATE -O0 -g)
endfunction()

# zv_layer(NAME DEPS dep...)
#
# One static library per layer folder: every *.cpp of the folder except the
# *_test.cpp, *_fuzz.cpp and *_main.cpp (program entry) files.  The *_test.cpp files of the folder form one
# GoogleTest executable `<name>_tests`, registered with CTest.  Sources are
# globbed so that adding a file needs no edit here.
function(zv_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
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
    target_precompile_headers(${lib} PRIVATE ${ZV_STD_HEADERS})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} INTERFACE ${ARG_DEPS})
  endif()
  if(ZV_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${lib} ${ARG_TEST_DEPS} zv_testing GTest::gtest GTest::gtest_main GTest::gmock)
    # The test framework's headers are the bulk of every test file's parse.
    target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${ZV_STD_HEADERS})
    zv_test_target(${name}_tests)
    target_compile_definitions(${name}_tests PRIVATE
      ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ZV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS unit)
  endif()
  # A fuzz target is built as a replay program: it runs the target over the
  # files named on its command line (a corpus), so it works without libFuzzer.
  foreach(f ${fuzzers})
    get_filename_component(fname ${f} NAME_WE)
    add_executable(${fname} ${f} ${PROJECT_SOURCE_DIR}/tests/fuzz_main.cpp)
    target_link_libraries(${fname} PRIVATE ${lib})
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
