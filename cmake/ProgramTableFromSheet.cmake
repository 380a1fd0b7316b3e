# Makes the program's table from a new score sheet:
# cmake -DBUILD_TREE=<build folder> -DGENERATOR=<program> "-DARGUMENTS=<argument;...>"
#       -P ProgramTableFromSheet.cmake
# The packages and the web page built from the sheet before go first; they are made again only
# when asked for. The program goes when the sheet is refused, so that nothing with an earlier
# sheet's candidates is left in the build folder to hand out. An accepted sheet keeps it: the
# build links it again from the new table, and a sheet that gives the same table has nothing to
# link, so removing the program then would leave none at all.

file(GLOB packages "${BUILD_TREE}/*.deb")
file(REMOVE_RECURSE ${packages} "${BUILD_TREE}/_CPack_Packages" "${BUILD_TREE}/web")
execute_process(COMMAND ${GENERATOR} ${ARGUMENTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${BUILD_TREE}/app/score-query")
  message(FATAL_ERROR "The score sheet was refused: nothing is made from it, and what an earlier "
                      "sheet made is removed. Mend the sheet and build again.")
endif()
