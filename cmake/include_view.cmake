# nand_include_view(TARGET SCOPE PATH...): TARGET sees exactly the listed
# folders and headers (paths from the project root) under their usual names
# ("platform/ose.h", "bbm/..."), through a directory of links in the build
# tree that becomes its include directory. An include of anything not listed
# fails to build, so each target's dependencies are the ones it declares.
function(nand_include_view target scope)
  set(view ${CMAKE_BINARY_DIR}/include_views/${target})
  foreach(p IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${p})
      message(FATAL_ERROR "nand_include_view(${target}): ${p} does not exist")
    endif()
    get_filename_component(dir ${view}/${p} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    if(NOT IS_SYMLINK ${view}/${p})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${p} ${view}/${p} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${view})
endfunction()
