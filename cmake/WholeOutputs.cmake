# What the office hands out from a build folder, the program and the packages, appears there
# whole or not at all: each is made under another name and renamed into place.

# link_whole(target): the target is linked through LinkWhole.cmake.
function(link_whole target)
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
               ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LinkWhole.cmake --)
endfunction()

list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PublishPackages.cmake)
