# Shared compile settings and small helpers for the project's targets.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Every target of ours links vt_common: include root, warnings, sanitizers.
add_library(vt_common INTERFACE)
target_include_directories(vt_common INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(vt_common INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(VANTOREL_WERROR)
  target_compile_options(vt_common INTERFACE -Werror)
endif()
target_link_libraries(vt_common INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

if(VANTOREL_FUZZ)
  # Every object gets libFuzzer's coverage hooks and the sanitizers; the
  # fuzz programs add libFuzzer itself when they link.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTOREL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(VANTOREL_SANITIZE)
  # Applied globally so that every object, including third-party sources we
  # compile, agrees on the instrumented allocator.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

# While several people add files to one tree, a listed source that does not
# exist yet is left out with a warning instead of failing the whole
# configuration. VANTOREL_STRICT_SOURCES=ON (the CI setting) makes it an error.
option(VANTOREL_STRICT_SOURCES "Fail when a listed source file is missing" OFF)
macro(vt_existing_sources var target)
  set(_kept)
  foreach(_src IN LISTS ${var})
    if(IS_ABSOLUTE "${_src}")
      set(_path "${_src}")
    else()
      set(_path "${CMAKE_CURRENT_SOURCE_DIR}/${_src}")
    endif()
    if(EXISTS "${_path}" OR VANTOREL_STRICT_SOURCES)
      list(APPEND _kept "${_src}")
    else()
      message(WARNING "${target}: missing source ${_src} left out")
    endif()
  endforeach()
  if(NOT _kept)
    set(_empty "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${_empty}" "// no sources yet\n")
    list(APPEND _kept "${_empty}")
  endif()
  set(${var} ${_kept})
endmacro()

# vt_library(NAME SOURCES... [DEPS targets...])
# A static library of one subsystem folder; libraries may depend on each
# other in cycles (CMake repeats static libraries on the link line).
function(vt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  vt_existing_sources(ARG_SOURCES ${name})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC vt_common ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VANTOREL_ENGINE_LIBS ${name})
endfunction()

# vt_test(NAME SOURCES... [LIBS targets...] [LABELS labels...] [TIMEOUT s])
# One GoogleTest executable; every case becomes a CTest test run from the
# test's own folder copy of nothing: tests create what they need themselves.
function(vt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  vt_existing_sources(ARG_SOURCES ${name})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vt_common vt_test_support ${ARG_LIBS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  vt_link_whole(${name} ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    VANTOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VANTOREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  # The discovery flattens its properties into one list, so several labels
  # would leave the first label alone and lose the timeout. A script that
  # ctest reads after the discovery's own sets them on the found tests.
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${script}"
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# vt_benchmark(NAME SOURCES... [LIBS targets...])
function(vt_benchmark name)
  if(NOT VANTOREL_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  vt_existing_sources(ARG_SOURCES ${name})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vt_common ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE VANTOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# vt_link_whole(TARGET libs...)
# Links every object of the given static libraries into TARGET. Modules
# register their reflected types through static registrars, which a plain
# static link would drop when nothing else references their object file.
function(vt_link_whole target)
  set(files)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND files "$<TARGET_FILE:${lib}>")
      endif()
    endif()
  endforeach()
  if(files)
    list(JOIN files " " joined)
    target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive ${joined} -Wl,--no-whole-archive")
  endif()
endfunction()
