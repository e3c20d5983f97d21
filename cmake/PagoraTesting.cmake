# Test programs: one CTest entry per program. Under mingw, CTest runs them
# through the Wine wrapper (CMAKE_CROSSCOMPILING_EMULATOR).
if(WIN32)
  set(PG_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
                 @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
  # Windows programs see the Unix tree through drive Z:.
  set(PG_HOST_PATH_PREFIX "Z:")
else()
  set(PG_HOST_PATH_PREFIX "")
endif()
set(PG_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)

add_library(pg_test_support INTERFACE)
target_compile_definitions(pg_test_support INTERFACE
  PG_TEST_DATA_DIR="${PG_HOST_PATH_PREFIX}${PG_TEST_DATA_DIR}"
  PG_SOURCE_DIR="${PG_HOST_PATH_PREFIX}${PROJECT_SOURCE_DIR}"
  PG_BINARY_DIR="${PG_HOST_PATH_PREFIX}${CMAKE_BINARY_DIR}")

# Helpers that several test programs share, compiled once per build (the
# replay main alone took about a tenth of the native build, compiled anew
# for each fuzz target).
if(PG_TESTS)
  add_library(pg_image_compare STATIC ${PROJECT_SOURCE_DIR}/tests/support/ImageCompare.cpp)
  target_link_libraries(pg_image_compare PUBLIC pg_engine pg_options)
  add_library(pg_fuzz_replay_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
  target_link_libraries(pg_fuzz_replay_main PRIVATE pg_options)
endif()

# Test programs of several files compile them in batches as one (with
# PG_UNITY), so GoogleTest's and the engine's headers are parsed once per
# batch instead of once per file: under half the processor time of
# compiling them one by one. A batch's step takes at most about half a
# minute, short beside a build. File-local names that clash with a
# neighbour's get distinct spellings.
set(PG_TEST_UNITY_BATCH 8 CACHE STRING "Files per unity batch of a test program")
function(pg_unity_program name)
  get_target_property(_srcs ${name} SOURCES)
  list(LENGTH _srcs _count)
  if(PG_UNITY AND _count GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PG_TEST_UNITY_BATCH})
  endif()
endfunction()

# pg_not_in_test_builds(TARGET...): programs no test runs (command-line
# tools, fixture writers). The sanitizer and 64-bit Windows builds, there
# for their tests, make them only when named (build.sh asan pgrender); the
# native build keeps them for developers, the 32-bit build compiles them for
# Windows.
function(pg_not_in_test_builds)
  if(PG_SANITIZE OR (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8))
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# pg_add_test(NAME SOURCES src... LIBS lib... [WINDOWED] [TIMEOUT s] [COST s])
# A GoogleTest program registered as one test. WINDOWED runs it under the
# Xvfb harness (a private display, ended when the program ends). COST, its
# usual seconds, lets a fresh build's run start the long programs first
# (CTest orders by cost, then by its own record of earlier runs): started
# late, one kept a core busy minutes after the rest had ended.
function(pg_add_test name)
  cmake_parse_arguments(T "WINDOWED" "TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pg_test_support pg_options GTest::gmock GTest::gtest_main)
  pg_unity_program(${name})
  if(WIN32 AND PG_TESTS)
    # The Windows test programs' own files at -O1 rather than the build's
    # -O3: about a third less to compile them (the libraries under test keep
    # -O3; native builds compile the same portable tests at -O2).
    target_compile_options(${name} PRIVATE -O1)
  endif()
  set_target_properties(${name} PROPERTIES PG_TEST_PROGRAM ON)
  if(T_WINDOWED)
    set(_cmd ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh)
    if(WIN32)
      list(APPEND _cmd ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
    add_test(NAME ${name} COMMAND ${_cmd} $<TARGET_FILE:${name}>)
    # One window test at a time, under Wine in a prefix whose server starts
    # with this display (a server started by a program without one left
    # window creation failing under a parallel run); tests without windows
    # run beside it (alone, the long Wine window tests left one of CI's two
    # cores idle for minutes).
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK pg_windowed)
    if(WIN32)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "PG_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-windowed")
    endif()
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_COST)
    set_tests_properties(${name} PROPERTIES COST ${T_COST})
  endif()
endfunction()

# pg_add_fuzz(NAME SOURCES src... LIBS lib...)
# A fuzz target defines LLVMFuzzerTestOneInput. Every build gets a replay
# program run as a test over fuzz/corpus/NAME; with PG_LIBFUZZER (clang) a
# real libFuzzer program fuzz_NAME is built as well.
function(pg_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(_corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  add_executable(fuzz_${name}_replay ${F_SOURCES})
  target_link_libraries(fuzz_${name}_replay PRIVATE ${F_LIBS} pg_options pg_fuzz_replay_main)
  add_test(NAME fuzz_${name} COMMAND fuzz_${name}_replay "${PG_HOST_PATH_PREFIX}${_corpus}")
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 600)
  if(PG_LIBFUZZER)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} pg_options)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# pg_add_bench(NAME SOURCES src... LIBS lib...): a Google Benchmark program (native only).
function(pg_add_bench name)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} pg_options pg_test_support benchmark::benchmark benchmark::benchmark_main)
endfunction()
