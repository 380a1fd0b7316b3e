# Copies the crypto library from node_modules into the page, refusing any file whose SHA-256 is
# not the one pinned in CMakeLists.txt. -DLIBRARY=name;file;hash;... -DMODULES=dir -DDIR=page
set(list ${LIBRARY})
if(NOT list)
  message(FATAL_ERROR "no library files to copy")
endif()
while(list)
  list(POP_FRONT list name file hash)
  set(path ${MODULES}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: run `npm ci` in the web folder of the source tree")
  endif()
  file(SHA256 ${path} actual)
  if(NOT actual STREQUAL hash)
    message(FATAL_ERROR "${path} has SHA-256 ${actual}, not the pinned ${hash}: "
                        "node_modules does not hold the version that package-lock.json pins")
  endif()
  file(COPY_FILE ${path} ${DIR}/${name})
endwhile()
