# Makes the program's table from a new score sheet:
# cmake -DBUILD_TREE=<build folder> -DTABLE=<table> -DGENERATOR=<program>
#       "-DARGUMENTS=<argument;...>" -P ProgramTableFromSheet.cmake
# What was made from the sheet before goes first, the program, the packages and the web page,
# so that whatever stops the build from here on (a refused sheet, a full disk, an interrupt)
# leaves none of them with an earlier sheet's candidates. The table goes too: written afresh,
# it makes the build compile and link the program again even when it comes out the same.

file(GLOB packages "${BUILD_TREE}/*.deb" "${BUILD_TREE}/*.zip" "${BUILD_TREE}/*-setup.exe")
file(REMOVE_RECURSE ${packages} "${BUILD_TREE}/_CPack_Packages" "${BUILD_TREE}/web"
                    "${BUILD_TREE}/web.partial" "${BUILD_TREE}/windows-package"
                    "${BUILD_TREE}/app/score-query" "${BUILD_TREE}/app/score-query.exe" "${TABLE}")
execute_process(COMMAND ${GENERATOR} ${ARGUMENTS} RESULT_VARIABLE status)
if(status EQUAL 1)
  message(FATAL_ERROR "The score sheet was refused: nothing is made from it, and what an earlier "
                      "sheet made is removed. Mend the sheet and build again.")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "The candidate table could not be made, for the reason above; the score "
                      "sheet itself was not refused. What an earlier sheet made is removed. "
                      "Build again once the reason is mended.")
endif()
