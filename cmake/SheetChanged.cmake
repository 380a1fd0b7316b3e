# Run at the start of every build, before the table's step:
# cmake -DSHEET=<score sheet> -DTABLE=<generated table> -DSTAMP=<file> -P SheetChanged.cmake
# Touches STAMP, on which the table's step depends, whenever the sheet on disk is not the one
# whose SHA-256 the table records (the generator wrote it as its second line), so that the table
# is made again by content: a sheet saved while a build was reading it, or saved with an older
# time stamp, or by renaming another file onto it. Otherwise STAMP is left alone, and the build
# tool (restat) runs nothing that depends on it.

# Not file(SHA256), which stops the build on a sheet it cannot read: the generator says why.
execute_process(COMMAND ${CMAKE_COMMAND} -E sha256sum ${SHEET}
                OUTPUT_VARIABLE on_disk RESULT_VARIABLE status ERROR_QUIET)
string(REGEX MATCH "^[0-9a-f]+" on_disk "${on_disk}")
set(recorded)
if(EXISTS ${TABLE})
  file(STRINGS ${TABLE} recorded LIMIT_INPUT 1024 REGEX "^// Score sheet SHA-256: [0-9a-f]+$")
  string(REPLACE "// Score sheet SHA-256: " "" recorded "${recorded}")
endif()
if(NOT status EQUAL 0 OR NOT on_disk STREQUAL recorded OR NOT EXISTS ${STAMP})
  file(TOUCH ${STAMP})
endif()
