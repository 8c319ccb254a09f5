# Sanitized builds. QV_SANITIZE=ON instruments every object of the tree with AddressSanitizer
# (leaks included) and UndefinedBehaviorSanitizer; QV_FUZZ=ON adds libFuzzer's coverage
# instrumentation and builds the fuzz targets. Both are meant for a build folder of their own
# (scripts/test --sanitize uses build-asan/, scripts/fuzz uses the same folder):
#   cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQV_SANITIZE=ON -DQV_FUZZ=ON
# The flags keep the build lean: light optimisation and line tables only are enough for useful
# stack traces, and the benchmarks are left out.
option(QV_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QV_FUZZ "Build the libFuzzer targets (clang only; implies coverage instrumentation)" OFF)

if(QV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()

if(QV_SANITIZE)
  # clang 14 cannot link coroutine code checked by -fsanitize=function; every other check stays.
  # Errors stop the program: a finding must fail the test or the fuzz run, not scroll by.
  set(_qv_san -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  set(_qv_debug -g1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND _qv_san -fno-sanitize=function)
    # Findings in third-party headers we cannot change, each with its reason in the file.
    add_compile_options(-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/cmake/ubsan-ignore.txt)
    set(_qv_debug -gline-tables-only)
  endif()
  add_compile_options(${_qv_san} -fno-omit-frame-pointer -O1 ${_qv_debug})
  add_link_options(${_qv_san})
  # Sanitized objects are large; lld links them in a fraction of the time.
  find_program(QV_LLD ld.lld)
  if(QV_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(-fuse-ld=lld)
  endif()
  # No -O2/-g from the build type: the flags above are the whole story.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-DNDEBUG" CACHE STRING "" FORCE)
  set(CMAKE_CXX_FLAGS_DEBUG "" CACHE STRING "" FORCE)
endif()

if(QV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Shared objects of a sanitized build leave the sanitizer runtime's symbols to the program that
# loads them, so they cannot be linked with --no-undefined.
if(QV_SANITIZE)
  set(QV_NO_UNDEFINED "")
else()
  set(QV_NO_UNDEFINED "LINKER:--no-undefined")
endif()

# qv_fuzz_target(name SOURCES ... DEPS ...) - one libFuzzer program; exists only when QV_FUZZ is on.
# Its seed corpus and run length are listed in scripts/fuzz.
function(qv_fuzz_target name)
  if(NOT QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    set(A_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/support
                                             ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${A_DEPS} QCoro5::Core)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY QV_FUZZ_TARGETS ${name})
  add_dependencies(qv_fuzz_all ${name})
endfunction()
if(QV_FUZZ AND NOT TARGET qv_fuzz_all)
  add_custom_target(qv_fuzz_all)
endif()
