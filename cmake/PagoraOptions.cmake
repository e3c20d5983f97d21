# Compile settings shared by every target of the tree.
add_library(pg_options INTERFACE)
target_include_directories(pg_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(pg_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>)

if(WIN32)
  # Win32 API in its ANSI form, as the deliverables use it; no min/max macros.
  target_compile_definitions(pg_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # Static runtime: the deliverables and test programs need no mingw DLLs.
  target_link_options(pg_options INTERFACE -static -static-libgcc -static-libstdc++)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # SSE2 maths so that 32-bit results match the 64-bit builds.
    target_compile_options(pg_options INTERFACE -msse2 -mfpmath=sse)
  endif()
  if(PG_TESTS)
    # The Windows test programs compile at -O1 and their libraries at -O3, so
    # an inline function may have copies of both levels, and the linker keeps
    # one. With interprocedural register allocation a caller trusts the
    # registers its own level's copy leaves alone, and the kept copy may
    # clobber them: every object of a test build calls by the usual rules.
    add_compile_options(-fno-ipa-ra)
  endif()
endif()

if(NOT WIN32)
  # gold links a test program in about half the time of the default linker
  # (bfd): some 280 links per CI run.
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold PG_HAVE_GOLD)
  if(PG_HAVE_GOLD)
    target_link_options(pg_options INTERFACE -fuse-ld=gold)
  endif()
endif()

# A command-line tool links the C++ run-time statically, as the deliverables
# do: a start then neither maps nor relocates the whole shared library for
# the little of it used (about 1 MiB of a one-page render's peak memory).
# The sanitizer builds keep theirs.
function(pg_static_cxx_runtime target)
  if(NOT WIN32 AND NOT PG_SANITIZE AND NOT PG_TSAN AND NOT PG_LIBFUZZER)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

if(PG_SANITIZE)
  # The undefined-behaviour checks cover everything but a test program's own
  # files (target property PG_TEST_PROGRAM), which keep the address checks:
  # those checks took over half of the files' compile time, and the test
  # files are most of this build.
  set(_ub "$<NOT:$<BOOL:$<TARGET_PROPERTY:PG_TEST_PROGRAM>>>")
  target_compile_options(pg_options INTERFACE -fsanitize=address -fno-omit-frame-pointer
    "$<${_ub}:-fsanitize=undefined>" "$<${_ub}:-fno-sanitize-recover=undefined>")
  target_link_options(pg_options INTERFACE -fsanitize=address,undefined)
endif()

if(PG_TSAN)
  target_compile_options(pg_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pg_options INTERFACE -fsanitize=thread)
endif()

if(PG_LIBFUZZER)
  # Coverage for libFuzzer in every library the fuzz programs link.
  target_compile_options(pg_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

find_program(PG_CCACHE ccache)
if(PG_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${PG_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PG_CCACHE})
endif()

# Adds every direct sub-folder of DIR that has a CMakeLists.txt, so that each
# component can keep its tests, fuzz targets, benchmarks and tools in a folder
# of its own without editing a shared list.
function(pg_add_subdirectories dir)
  file(GLOB _subs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(SORT _subs)
  foreach(_d ${_subs})
    if(IS_DIRECTORY ${_d} AND EXISTS ${_d}/CMakeLists.txt)
      add_subdirectory(${_d})
    endif()
  endforeach()
endfunction()

# pg_library(NAME DIRS dir... [DEPS target...] [SYSTEM_LIBS lib...])
# A static library from the .cpp files directly inside each DIR (relative to
# the calling folder). Files named *Win32.cpp build only for Windows, files
# named *Posix.cpp only elsewhere: platform code lives in its own files.
# A folder without sources yet gives an interface target, so dependents link.
function(pg_library name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;SYSTEM_LIBS" ${ARGN})
  set(_srcs)
  foreach(_d ${L_DIRS})
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.c)
    list(APPEND _srcs ${_found})
  endforeach()
  if(WIN32)
    list(FILTER _srcs EXCLUDE REGEX "Posix\\.cpp$")
  else()
    list(FILTER _srcs EXCLUDE REGEX "Win32\\.cpp$")
  endif()
  list(SORT _srcs)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_link_libraries(${name} PUBLIC pg_options ${L_DEPS} ${L_SYSTEM_LIBS})
    if(PG_UNITY)
      # Files compiled in batches share the parsing of their headers: about
      # half of the libraries' compile time. A file whose file-local names
      # clash with a neighbour's is marked SKIP_UNITY_BUILD_INCLUSION in its
      # folder's CMakeLists.txt. Generated tables compile alone, so that an
      # edit beside them does not recompile them.
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      set(_tables ${_srcs})
      list(FILTER _tables INCLUDE REGEX "/generated/[^/]*$")
      if(_tables)
        set_source_files_properties(${_tables} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE pg_options ${L_DEPS} ${L_SYSTEM_LIBS})
  endif()
endfunction()
