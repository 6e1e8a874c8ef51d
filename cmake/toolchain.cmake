# Compiler settings shared by every target: warnings, ccache, sanitizers, fuzzing.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Debug builds stay fast enough for the renderer and engine tests.
set(CMAKE_CXX_FLAGS_DEBUG "-Og -g")
set(CMAKE_C_FLAGS_DEBUG "-Og -g")

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(VURN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, for the tests that run threads (.ci/run picks them by label). It cannot be
# combined with AddressSanitizer.
option(VURN_TSAN "Build with ThreadSanitizer" OFF)
if(VURN_TSAN)
  if(VURN_SANITIZE OR VURN_FUZZ)
    message(FATAL_ERROR "VURN_TSAN cannot be combined with VURN_SANITIZE or VURN_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(VURN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VURN_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # A finding stops the fuzzer: an overflow reported and then run past is easily missed in a log.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
