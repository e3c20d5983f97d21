# FreeType: the system package natively; for mingw, the copy that
# scripts/build-freetype.sh built from Debian's source package.
if(WIN32)
  set(PG_DEPS_PREFIX "$ENV{HOME}/.cache/pagora/deps/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32"
      CACHE PATH "Install prefix of the dependencies built for this target")
  find_path(PG_FREETYPE_INCLUDE ft2build.h PATHS ${PG_DEPS_PREFIX}/include/freetype2 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(PG_FREETYPE_LIB NAMES freetype PATHS ${PG_DEPS_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT PG_FREETYPE_INCLUDE OR NOT PG_FREETYPE_LIB)
    message(FATAL_ERROR "FreeType for ${CMAKE_SYSTEM_PROCESSOR} not found in ${PG_DEPS_PREFIX}: run scripts/build-freetype.sh")
  endif()
  add_library(Freetype::Freetype STATIC IMPORTED)
  set_target_properties(Freetype::Freetype PROPERTIES
    IMPORTED_LOCATION ${PG_FREETYPE_LIB}
    INTERFACE_INCLUDE_DIRECTORIES ${PG_FREETYPE_INCLUDE})
else()
  find_package(Freetype REQUIRED)
endif()

# POSIX threads: per-thread state released at thread exit (engine/core/base).
find_package(Threads REQUIRED)

if(PG_TESTS)
  # GoogleTest from the sources Debian ships, the same way in every build.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT WIN32)
    find_package(benchmark REQUIRED)
  endif()
endif()
