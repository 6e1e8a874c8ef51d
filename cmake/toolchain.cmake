# Compiler settings shared by every target: warnings, ccache, sanitizers, fuzzing.

# ccache, keyed without the checkout's folder: paths under the checkout are hashed relative to the
# build folder (base_dir), the working folder is left out (hash_dir), and debug info and __FILE__
# name the tree as "." (-ffile-prefix-map). A clone in another folder (CI's, a second work tree)
# then compiles almost nothing that was built in the first. Folders a target must know at run time
# reach it through cmake/build_paths.hpp, not through the command line, for the same reason.
find_program(CCACHE_PROGRAM ccache)
option(VURN_CCACHE "Compile through ccache when it is installed" ON)
if(CCACHE_PROGRAM AND VURN_CCACHE)
  # Four builds of the tree (plain, two sanitizers, fuzz) fit in the default size with room to spare.
  set(vurn_ccache_size 20G)
  if(DEFINED ENV{VURN_CCACHE_SIZE})
    set(vurn_ccache_size "$ENV{VURN_CCACHE_SIZE}")
  endif()
  set(vurn_ccache_launcher env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
      "CCACHE_MAXSIZE=${vurn_ccache_size}" "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${vurn_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vurn_ccache_launcher})
endif()
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")

# The linker: mold where it is installed. The compiler cache leaves the links to be done on every
# build, and with full debug info GNU ld spends minutes on each large test program (a test
# executable of the app shell: about four minutes against twenty seconds on one core), which on a
# two-core machine is most of a build whose objects come from the cache. Link options are not part
# of the cache's key, so objects stay shared with builds linked otherwise.
find_program(MOLD_PROGRAM mold)
option(VURN_MOLD "Link with mold when it is installed" ON)
if(MOLD_PROGRAM AND VURN_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Debug builds stay fast enough for the renderer and engine tests. Debug info: full for a
# developer's build; the sanitizer and fuzz builds keep line tables only (their reports need file
# and line, and full debug info at -Og costs a quarter of their compile time). CI's plain step reads
# no debug info and builds with none (VURN_DEBUG_INFO=none): a fifth of its compile, most of its
# link and disk.
set(VURN_DEBUG_INFO "" CACHE STRING "Debug info: full, lines or none (empty: lines for the sanitizer builds, else full)")
set(vurn_debug_info "${VURN_DEBUG_INFO}")
if(vurn_debug_info STREQUAL "")
  if(VURN_SANITIZE OR VURN_TSAN OR VURN_FUZZ)
    set(vurn_debug_info lines)
  else()
    set(vurn_debug_info full)
  endif()
endif()
if(vurn_debug_info STREQUAL "full")
  set(vurn_debug_flag -g)
elseif(vurn_debug_info STREQUAL "lines")
  set(vurn_debug_flag -g1)
elseif(vurn_debug_info STREQUAL "none")
  set(vurn_debug_flag -g0)
else()
  message(FATAL_ERROR "VURN_DEBUG_INFO is full, lines or none, not ${VURN_DEBUG_INFO}")
endif()
set(CMAKE_CXX_FLAGS_DEBUG "-Og ${vurn_debug_flag}")
set(CMAKE_C_FLAGS_DEBUG "-Og ${vurn_debug_flag}")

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
