# Run before a new score sheet is made into the program's table: removes the program, the
# packages and the web page built from the sheet before it, so that when this sheet is refused
# nothing with an earlier sheet's candidates is left in the build folder to hand out.
# cmake -DBUILD_TREE=<build folder> -P ForgetEarlierSheet.cmake

file(GLOB packages "${BUILD_TREE}/*.deb")
file(REMOVE "${BUILD_TREE}/app/score-query" ${packages})
file(REMOVE_RECURSE "${BUILD_TREE}/_CPack_Packages" "${BUILD_TREE}/web")
