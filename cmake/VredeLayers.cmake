# Each layer is a target whose include root holds only what its users may
# see: a folder of the build with symbolic links to the layer's source folder
# (or to single headers of it). A target's sources see their own root and the
# roots of the targets they link directly, and nothing else, so an include of
# a layer that is not a direct dependency does not compile. The source tree's
# root is on no include path.

# vrede_expose(<target> <PUBLIC|INTERFACE> <path>...): users of <target> may
# include each <path> (a folder or a file, relative to the source root) by
# that same path, "player/player.h" for the path "player".
function(vrede_expose target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(path ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "vrede_expose(${target}): ${path} is not in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${path})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# vrede_library(<target> [EXCLUDE <file>...]): a static library of the .cpp
# files in the calling folder, exposing that folder. Dependencies are added
# by the caller, PRIVATE: a static library's private dependencies are still
# linked into what uses it, but their headers are not seen by its users.
function(vrede_library target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  vrede_expose(${target} PUBLIC ${folder})
endfunction()

# vrede_view(<target> <library> <header>...): an interface target that shows
# only some headers of <library> and links it, for a layer that may read those
# headers and no others.
function(vrede_view target library)
  add_library(${target} INTERFACE)
  vrede_expose(${target} INTERFACE ${ARGN})
  target_link_libraries(${target} INTERFACE $<LINK_ONLY:${library}>)
endfunction()
