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

# Outside libraries linked into the programs from their archives where Debian
# ships one: each shared library costs every start its loading and
# relocation, and makes every symbol lookup after it (the GL driver's, the
# sound server's libraries') search one more.
#
#   tw_linked_package(<name> <pkg-config module>...)
#   tw_linked_package(<name> LIBRARIES <library>... [INCLUDES <folder>...])
#
# makes the target Linked::<name> (once; a later call with the same name uses
# it): the modules' include folders and flags, and their libraries with what
# those need (pkg-config --static), each from its archive when there is one
# (its symbols kept inside the program) and shared otherwise.
set(TW_SHARED_ALWAYS c m dl pthread rt)
function(tw_linked_package name)
  if(TARGET Linked::${name})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;INCLUDES")
  set(prefix TW_LINKED_${name})
  string(MAKE_C_IDENTIFIER ${prefix} prefix)
  if(arg_LIBRARIES)
    set(wanted ${arg_LIBRARIES})
    set(includes ${arg_INCLUDES})
    set(flags)
    set(dirs)
  else()
    pkg_check_modules(${prefix} REQUIRED ${arg_UNPARSED_ARGUMENTS})
    set(wanted ${${prefix}_STATIC_LIBRARIES})
    set(includes ${${prefix}_INCLUDE_DIRS})
    set(flags ${${prefix}_CFLAGS_OTHER})
    set(dirs ${${prefix}_STATIC_LIBRARY_DIRS})
  endif()
  # A library named twice is linked where it was named last, after all that
  # need it.
  list(REVERSE wanted)
  list(REMOVE_DUPLICATES wanted)
  list(REVERSE wanted)
  set(libs)
  set(options)
  foreach(lib IN LISTS wanted)
    if(NOT lib IN_LIST TW_SHARED_ALWAYS)
      find_library(TW_ARCHIVE_${lib} NAMES lib${lib}.a HINTS ${dirs})
    endif()
    if(TW_ARCHIVE_${lib})
      list(APPEND libs ${TW_ARCHIVE_${lib}})
      list(APPEND options "LINKER:--exclude-libs,lib${lib}.a")
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  add_library(Linked::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(Linked::${name} INTERFACE ${includes})
  target_compile_options(Linked::${name} INTERFACE ${flags})
  target_link_libraries(Linked::${name} INTERFACE ${libs})
  target_link_options(Linked::${name} INTERFACE ${options})
endfunction()

# tw_embed_text(<input> <output.cpp> <symbol>): writes the source that
# cmake/EmbedText.cmake makes of <input> now, when CMake runs, and runs CMake
# again whenever <input> changes.
function(tw_embed_text input output symbol)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake)
  set(INPUT ${input})
  set(OUTPUT ${output})
  set(SYMBOL ${symbol})
  include(${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake)
endfunction()
