# Run by cpack once it has made the packages, before it copies them into the package directory,
# where it would write each straight under its name: puts each there by rename instead, so that
# it appears whole or not at all. cpack's own copy then finds the same file there and writes
# nothing.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  set(partial "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/${name}.partial")
  file(COPY_FILE "${package}" "${partial}" RESULT copied)
  if(NOT copied EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "cannot write ${partial}: ${copied}")
  endif()
  file(RENAME "${partial}" "${CPACK_PACKAGE_DIRECTORY}/${name}")
endforeach()
