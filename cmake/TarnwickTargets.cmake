# One static library per subsystem. Areas add their sources with
#   tw_sources(<subsystem> file...)
# where <subsystem> is one of: core data game graphics assets audio physics net
# platform host. The libraries refer to each other (the interpreter calls the
# built-ins of every subsystem, the game model calls the interpreter), so
# executables link them all as one group through the tw_engine target.

set_property(GLOBAL PROPERTY TW_LIBRARIES "")

function(tw_sources subsystem)
  set(target tw_${subsystem})
  if(NOT TARGET ${target})
    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC
      ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Files)
    target_compile_options(${target} PRIVATE ${TW_WARNINGS})
    set_property(GLOBAL APPEND PROPERTY TW_LIBRARIES ${target})
  endif()
  set(files)
  foreach(f IN LISTS ARGN)
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  target_sources(${target} PRIVATE ${files})
endfunction()

# Links a subsystem library against outside libraries:
#   tw_link(<subsystem> lib...)
function(tw_link subsystem)
  target_link_libraries(tw_${subsystem} PUBLIC ${ARGN})
endfunction()

function(tw_finish_engine)
  get_property(libs GLOBAL PROPERTY TW_LIBRARIES)
  add_library(tw_engine INTERFACE)
  string(JOIN "," group ${libs})
  target_link_libraries(tw_engine INTERFACE "$<LINK_GROUP:RESCAN,${group}>" Threads::Threads)
  target_include_directories(tw_engine INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Files)
endfunction()
