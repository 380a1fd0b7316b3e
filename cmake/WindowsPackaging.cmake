# `cmake --build <build folder> --target package` in a Windows build: the program with all it
# needs beside it, as a folder that runs from anywhere (zipped), and an installer of that folder.
# A refused score sheet stops it before the package step. Both are made in windows-package/
# and renamed into the build folder, where they appear whole or not at all.

set(WINDOWS_FOLDER score-query-${PROJECT_VERSION}-windows-x64)
set(WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${WINDOWS_FOLDER}.zip)
set(WINDOWS_SETUP ${PROJECT_BINARY_DIR}/score-query-${PROJECT_VERSION}-setup.exe)
set(WINDOWS_TITLE 教师笔试成绩查询)

install(TARGETS score-query RUNTIME DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets RUNTIME DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin LIBRARY DESTINATION platforms)
# The native look of buttons and boxes; without it Qt draws its own older one.
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin LIBRARY DESTINATION styles)
install(FILES ${PROJECT_SOURCE_DIR}/app/windows/qt.conf DESTINATION .)

# What every program of this compiler needs: its C++ library, its unwinder, its threads.
foreach(library libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${library}")
  endif()
  install(FILES ${path} DESTINATION .)
endforeach()

# Qt's Chinese messages, which are the same files for every platform: the host's.
find_file(QTBASE_CHINESE qtbase_zh_CN.qm PATHS ${QT_HOST_PATH}/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${QTBASE_CHINESE} DESTINATION translations)

find_program(MAKENSIS makensis REQUIRED)
get_target_property(ICON_FILE icon ICON_FILE)
set(work ${PROJECT_BINARY_DIR}/windows-package)
set(installer_script ${PROJECT_BINARY_DIR}/windows-installer.nsi)
set(WINDOWS_FILE_LIST ${work}/files.nsh)
set(WINDOWS_STAGE ${work}/${WINDOWS_FOLDER})
# Named as it is handed out: into a program named setup.exe Windows loads compatibility shims.
set(WINDOWS_SETUP_MADE ${work}/score-query-${PROJECT_VERSION}-setup.exe)
configure_file(${PROJECT_SOURCE_DIR}/app/windows/installer.nsi.in ${installer_script} @ONLY)

add_custom_target(package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${work} ${WINDOWS_ZIP} ${WINDOWS_SETUP}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${WINDOWS_STAGE}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${WINDOWS_STAGE} -DSTRIP=${CMAKE_STRIP}
          -DFILE_LIST=${WINDOWS_FILE_LIST} -DMAKENSIS=${MAKENSIS}
          -DINSTALLER_SCRIPT=${installer_script} -DSETUP_MADE=${WINDOWS_SETUP_MADE}
          -DZIP=${WINDOWS_ZIP} -DSETUP=${WINDOWS_SETUP}
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsPackage.cmake
  COMMENT "Making ${WINDOWS_FOLDER}.zip and score-query-${PROJECT_VERSION}-setup.exe"
  VERBATIM)
add_dependencies(package score-query)
