# Engine libraries: one per folder.
#
# Every folder of engine code (an area under Files/, a platform folder such as
# Files/Platform/iPad, host/, iPad/) has a CMakeLists.txt that declares its
# one library:
#
#   tw_library(<name>
#     SOURCES  <file>...     the folder's sources, relative to it
#     DEPENDS  <name>...     engine libraries it calls (without the tw_ prefix)
#     PACKAGES <target>...)  outside libraries (imported targets)
#
# The library is tw_<name>; <name> is the folder's path below Files/ (or the
# top folder's name), lower case, '/' written '_': Files/Code is code,
# Files/Graphics_API is graphics_api, Files/Platform/iPad is platform_ipad,
# host/ is host. A subfolder with its own CMakeLists.txt is its own library;
# the root folder adds it with add_subdirectory.
#
# DEPENDS names only libraries of lower layers (the layer table at the top of
# docs/ARCHITECTURE.md); the layer test checks every include against that
# table. Nothing links the libraries as a group: a library that calls another
# one not listed in its DEPENDS (or theirs) may fail to link, depending on
# which objects the build type pulls in; the layer test's link check
# (Layers.LinksPointDown) finds every such symbol in the built libraries.

set_property(GLOBAL PROPERTY TW_LIBRARIES "")

function(tw_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS;PACKAGES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tw_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^Files/" "" expected "${folder}")
  string(REPLACE "/" "_" expected "${expected}")
  string(TOLOWER "${expected}" expected)
  if(NOT name STREQUAL expected)
    message(FATAL_ERROR "tw_library(${name}) in ${folder}: the folder's library is named ${expected}")
  endif()
  set(target tw_${name})
  add_library(${target} STATIC)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Files)
  target_compile_options(${target} PRIVATE ${TW_WARNINGS})
  set(files)
  foreach(f IN LISTS arg_SOURCES)
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  target_sources(${target} PRIVATE ${files})
  foreach(dep IN LISTS arg_DEPENDS)
    target_link_libraries(${target} PUBLIC tw_${dep})
  endforeach()
  if(arg_PACKAGES)
    target_link_libraries(${target} PUBLIC ${arg_PACKAGES})
  endif()
  set_property(GLOBAL APPEND PROPERTY TW_LIBRARIES ${target})
endfunction()

# The former way of adding sources to a subsystem's library.
function(tw_sources)
  message(FATAL_ERROR "tw_sources is gone: each folder declares its own library with tw_library "
                      "(cmake/TarnwickTargets.cmake, docs/ARCHITECTURE.md)")
endfunction()

# tw_engine: every engine library, for executables and tests that use the
# whole engine.
function(tw_finish_engine)
  get_property(libs GLOBAL PROPERTY TW_LIBRARIES)
  add_library(tw_engine INTERFACE)
  target_link_libraries(tw_engine INTERFACE ${libs} Threads::Threads)
endfunction()
