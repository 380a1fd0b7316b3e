# Makes the Windows program's zip and installer from the installed folder STAGE, beside it, and
# renames them to ZIP and SETUP once both are whole:
# cmake -DSTAGE=<folder> -DSTRIP=<strip> -DFILE_LIST=<files.nsh> -DMAKENSIS=<makensis>
#       -DINSTALLER_SCRIPT=<installer.nsi, writing SETUP_MADE> -DSETUP_MADE=<setup.exe>
#       -DZIP=<zip> -DSETUP=<setup.exe> -P WindowsPackage.cmake

file(GLOB_RECURSE binaries RELATIVE ${STAGE} ${STAGE}/*.exe ${STAGE}/*.dll)
foreach(binary ${binaries})
  execute_process(COMMAND ${STRIP} --strip-unneeded ${STAGE}/${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

get_filename_component(parent ${STAGE} DIRECTORY)
get_filename_component(folder ${STAGE} NAME)
set(zip_made ${parent}/${folder}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip_made} --format=zip ${folder}
                WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)

# The installer puts exactly these files in place, and its uninstaller removes exactly these,
# so that a folder the user chose that holds other files keeps them.
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install "!macro InstallFiles\n")
set(uninstall "!macro UninstallFiles\n")
set(folders)
set(current_folder "-")
foreach(file ${files})
  get_filename_component(folder ${file} DIRECTORY)
  if(NOT "${folder}" STREQUAL "${current_folder}")
    set(current_folder "${folder}")
    if(folder)
      string(REPLACE "/" "\\" windows_folder "${folder}")
      string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      list(APPEND folders ${windows_folder})
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    endif()
  endif()
  string(REPLACE "/" "\\" windows_file "${file}")
  string(APPEND install "  File \"${STAGE}/${file}\"\n")
  string(APPEND uninstall "  Delete \"$INSTDIR\\${windows_file}\"\n")
endforeach()
list(REVERSE folders)
foreach(folder ${folders})
  string(APPEND uninstall "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND install "!macroend\n")
string(APPEND uninstall "!macroend\n")
file(WRITE ${FILE_LIST} "${install}${uninstall}")

execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 ${INSTALLER_SCRIPT}
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${SETUP_MADE})
  message(FATAL_ERROR "makensis wrote no ${SETUP_MADE}")
endif()
file(RENAME ${zip_made} ${ZIP})
file(RENAME ${SETUP_MADE} ${SETUP})
