# The archives a build packs with tools/arcpack (PG_ARCPACK: the packer, or
# in cross builds the packer built for the build machine).
#
# The engine's data archive, in every build: the standard Type 1 font
# D050000L (Debian's fonts-urw-base35) as "Fonts\d050000l.pfb", the same
# package's stand-ins for the other standard fonts under the engine's Type 1
# names (the control copies out those the system has no substitute for), the language
# data tools/mapgen makes ("UnicodeMap\Latin2", "ToUnicode\Cid\Adobe-GB1"),
# Adobe's CMaps of the character collections in the one folder
# "CIDToGIDMap\" the settings name, and a folder PG_LANGUAGE_DATA_DIR names.
set(PG_D050000L_FONT /usr/share/fonts/type1/urw-base35/D050000L.t1 CACHE FILEPATH "The D050000L Type 1 font")
set(PG_LANGUAGE_DATA_DIR "" CACHE PATH "Folder of further language data for the data archive")
set(PG_DATA_ARCHIVE ${CMAKE_BINARY_DIR}/data/PagoraData.zpa)
get_filename_component(_urw ${PG_D050000L_FONT} DIRECTORY)
set(_standard_fonts
  n022003l=NimbusMonoPS-Regular n022004l=NimbusMonoPS-Bold n022024l=NimbusMonoPS-BoldItalic
  n022023l=NimbusMonoPS-Italic n019003l=NimbusSans-Regular n019004l=NimbusSans-Bold
  n019024l=NimbusSans-BoldItalic n019023l=NimbusSans-Italic s050000l=StandardSymbolsPS
  n021004l=NimbusRoman-Bold n021024l=NimbusRoman-BoldItalic n021023l=NimbusRoman-Italic
  n021003l=NimbusRoman-Regular)
if(EXISTS ${PG_D050000L_FONT})
  set(_args "Fonts/d050000l.pfb=pfb:${PG_D050000L_FONT}" ${PG_LANGDATA_DIR})
  set(_deps ${PG_D050000L_FONT} pg_langdata ${PG_ARCPACK_TARGET})
  foreach(_pair ${_standard_fonts})
    string(REPLACE "=" ";" _pair ${_pair})
    list(GET _pair 0 _name)
    list(GET _pair 1 _file)
    if(EXISTS ${_urw}/${_file}.t1)
      list(APPEND _args "Fonts/${_name}.pfb=pfb:${_urw}/${_file}.t1")
      list(APPEND _deps ${_urw}/${_file}.t1)
    endif()
  endforeach()
  if(PG_CMAP_DATA_DIR)
    file(GLOB _cmaps CONFIGURE_DEPENDS ${PG_CMAP_DATA_DIR}/*/CMap/*)
    foreach(_c ${_cmaps})
      get_filename_component(_n ${_c} NAME)
      list(APPEND _args "CIDToGIDMap/${_n}=${_c}")
    endforeach()
    list(APPEND _deps ${_cmaps})
  endif()
  if(PG_LANGUAGE_DATA_DIR AND IS_DIRECTORY ${PG_LANGUAGE_DATA_DIR})
    list(APPEND _args ${PG_LANGUAGE_DATA_DIR})
    file(GLOB_RECURSE _lang CONFIGURE_DEPENDS ${PG_LANGUAGE_DATA_DIR}/*)
    list(APPEND _deps ${_lang})
  endif()
  add_custom_command(OUTPUT ${PG_DATA_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
    COMMAND ${PG_ARCPACK} ${PG_DATA_ARCHIVE} ${_args}
    DEPENDS ${_deps}
    COMMENT "Packing the engine data archive"
    VERBATIM)
  add_custom_target(pg_data_archive ALL DEPENDS ${PG_DATA_ARCHIVE})
endif()

# Windows builds: the updater archive (its one entry the updater program),
# the updater's SHA-256 digest compiled into the viewer, and the resource
# script that puts both archives into Pagora.exe ("COMPRESSED" 904 and 350).
if(WIN32 AND TARGET PagoraUpdater)
  set(PG_UPDATER_ARCHIVE ${CMAKE_BINARY_DIR}/data/PagoraUpdater.zpa)
  add_custom_command(OUTPUT ${PG_UPDATER_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
    COMMAND ${PG_ARCPACK} ${PG_UPDATER_ARCHIVE} PagoraUpdater.exe=$<TARGET_FILE:PagoraUpdater>
    DEPENDS PagoraUpdater ${PG_ARCPACK_TARGET}
    COMMENT "Packing the updater archive"
    VERBATIM)
  set(_digest ${CMAKE_BINARY_DIR}/generated/viewer/app/UpdaterDigest.h)
  add_custom_command(OUTPUT ${_digest}
    COMMAND ${CMAKE_COMMAND} -DIN=$<TARGET_FILE:PagoraUpdater> -DOUT=${_digest}
            -P ${PROJECT_SOURCE_DIR}/cmake/UpdaterDigest.cmake
    DEPENDS PagoraUpdater ${PROJECT_SOURCE_DIR}/cmake/UpdaterDigest.cmake
    VERBATIM)
  add_custom_target(pg_updater_payload DEPENDS ${PG_UPDATER_ARCHIVE} ${_digest})
  add_dependencies(pg_viewer_app pg_updater_payload)
  target_include_directories(pg_viewer_app PUBLIC ${CMAKE_BINARY_DIR}/generated)
  set(PG_ARCHIVE_RC ${CMAKE_BINARY_DIR}/generated/ArchiveResources.rc)
  file(WRITE ${PG_ARCHIVE_RC}.in "904 COMPRESSED \"${PG_DATA_ARCHIVE}\"\n350 COMPRESSED \"${PG_UPDATER_ARCHIVE}\"\n")
  configure_file(${PG_ARCHIVE_RC}.in ${PG_ARCHIVE_RC} COPYONLY)
  if(TARGET Pagora AND TARGET pg_data_archive)
    # Source properties belong to a folder: the program's, where it compiles.
    set_source_files_properties(${PG_ARCHIVE_RC} DIRECTORY ${PROJECT_SOURCE_DIR}/viewer/app
                                PROPERTIES OBJECT_DEPENDS "${PG_DATA_ARCHIVE};${PG_UPDATER_ARCHIVE}")
    target_sources(Pagora PRIVATE ${PG_ARCHIVE_RC})
    add_dependencies(Pagora pg_data_archive pg_updater_payload)
  endif()
endif()

# pgview, the bare window around the control for trying it by hand, carries
# the data archive too: fonts and language data as in the viewer.
if(WIN32 AND TARGET pgview AND TARGET pg_data_archive)
  set(_pgview_rc ${CMAKE_BINARY_DIR}/generated/PgviewResources.rc)
  file(WRITE ${_pgview_rc}.in "904 COMPRESSED \"${PG_DATA_ARCHIVE}\"\n")
  configure_file(${_pgview_rc}.in ${_pgview_rc} COPYONLY)
  set_source_files_properties(${_pgview_rc} PROPERTIES OBJECT_DEPENDS "${PG_DATA_ARCHIVE}")
  target_sources(pgview PRIVATE ${_pgview_rc})
  add_dependencies(pgview pg_data_archive)
endif()
