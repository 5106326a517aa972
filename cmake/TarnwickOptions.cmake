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

# Programs are linked at a fixed address. As position-independent programs
# each start applies their relative relocations (the runner's 7,000, writing
# every page of its tables of pointers; with the sanitizers about 800,000,
# a fifth of a start's page faults).
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)

if(TW_SANITIZE)
  set(TW_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(-O1 -g ${TW_SANITIZE_FLAGS})
  add_link_options(${TW_SANITIZE_FLAGS})
  add_compile_definitions(TW_SANITIZE=1)
endif()
