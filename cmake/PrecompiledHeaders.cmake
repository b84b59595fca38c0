# Precompiled headers: the standard headers that most of the project's files
# read (and, for the tests, the test framework's header) are parsed once for
# each set of compile flags instead of once in every file. Only standard and
# third-party headers go in them, never the project's own: every file still
# reaches a layer through its own includes and its target's include path, so
# the layering holds as before.
#
# A precompiled header is only used with the flags it was made with (GCC
# checks them, and -Winvalid-pch with -Werror makes a mismatch an error), so
# the targets are grouped by their flags, and each group reuses the header
# of a small target of its own. Files built with other flags (the
# command-line files, unoptimised) skip it.
#
# GCC only: the fuzz build (clang) and the web build (emscripten) parse the
# headers in each file, as before.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT EMSCRIPTEN)
  set(VREDE_USE_PCH ${VREDE_PRECOMPILED_HEADERS})
else()
  set(VREDE_USE_PCH OFF)
endif()

set(VREDE_STANDARD_HEADERS
  <algorithm> <array> <cstdint> <cstdio> <cstring> <filesystem> <functional> <map> <memory> <optional>
  <stdexcept> <string> <vector>)

set(VREDE_TEST_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <iterator> <map> <memory> <optional> <set> <sstream> <string> <vector>)

# vrede_header_group(<group> [PIC]): makes <group>'s precompiled header with
# the compile options of the calling scope, by a target with one empty file
# (position-independent with PIC). Make each group where the targets that use
# it get their options: the layers' groups before the code above the layers
# changes its optimisation, that code's group after.
function(vrede_header_group group)
  if(NOT VREDE_USE_PCH)
    return()
  endif()
  string(TOLOWER vrede_standard_headers_${group} donor)
  set(source ${CMAKE_BINARY_DIR}/precompiled/${donor}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The standard headers' precompiled header is built with this target's flags.\n")
  add_library(${donor} OBJECT ${source})
  if("PIC" IN_LIST ARGN)
    set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  target_precompile_headers(${donor} PRIVATE ${VREDE_STANDARD_HEADERS})
endfunction()

# vrede_standard_headers(<group> <target>...): the targets reuse <group>'s
# header (made by vrede_header_group, with the same flags as theirs); the
# group OWN is for targets with flags of their own (a library's defines or
# options): each makes its own.
function(vrede_standard_headers group)
  if(NOT VREDE_USE_PCH)
    return()
  endif()
  if(group STREQUAL "OWN")
    foreach(target ${ARGN})
      target_precompile_headers(${target} PRIVATE ${VREDE_STANDARD_HEADERS})
    endforeach()
    return()
  endif()
  string(TOLOWER vrede_standard_headers_${group} donor)
  if(NOT TARGET ${donor})
    message(FATAL_ERROR "vrede_standard_headers: no header group ${group} (vrede_header_group makes one)")
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()

# vrede_test_headers(<target>): the test programs' header, made by the tests'
# support library (built with the tests' flags) and reused by every suite.
function(vrede_test_headers target)
  if(NOT VREDE_USE_PCH)
    return()
  endif()
  if(target STREQUAL "vrede_testsupport")
    target_precompile_headers(${target} PRIVATE ${VREDE_TEST_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM vrede_testsupport)
  endif()
endfunction()

# vrede_no_precompiled_headers(<file>...): files of the calling folder built
# with flags other than their target's, which cannot use its header.
function(vrede_no_precompiled_headers)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
