# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

option(TW_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT TW_SANITIZE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(TW_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(TW_SANITIZE)
  # float-cast-overflow: a real converted to an integer it does not fit (a
  # number at or past int's bound taken as an index or a count); g++ leaves
  # it out of "undefined".
  set(TW_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_compile_options(-O1 -g ${TW_SANITIZE_FLAGS})
  add_link_options(${TW_SANITIZE_FLAGS})
  # Test programs are linked at a fixed address: as position-independent
  # programs they carry about 800,000 relative relocations (the sanitizers'
  # records of every global) that each start applies, a fifth of a start's
  # page faults. Other builds stay position-independent (the address of the
  # program's code differs from run to run): their 7,000 relocations cost
  # a few pages.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  add_compile_definitions(TW_SANITIZE=1)
endif()
