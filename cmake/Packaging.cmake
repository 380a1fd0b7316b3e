# `cmake --build <build folder> --target package` builds the program and makes the Debian
# package the office hands out; a refused score sheet stops it before the package step.

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH package_source)

set(PACKAGE_MAINTAINER "Examination office <exam-office@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <e-mail>")
set(PACKAGE_HOMEPAGE "https://exam-office.example.org/score-query"
    CACHE STRING "Web page of the program, where software centres also find its screenshot")
# apt leaves an installed package alone when the new one has the same version, so a package
# rebuilt from a corrected score sheet needs a higher release number to replace it.
set(PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package; raise it for every new sheet")
if(NOT PACKAGE_RELEASE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "PACKAGE_RELEASE \"${PACKAGE_RELEASE}\" is not a whole number from 1 up")
endif()
if(NOT PACKAGE_MAINTAINER MATCHES "^([^<>]*[^<> ]) <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "PACKAGE_MAINTAINER \"${PACKAGE_MAINTAINER}\" is not of the form Name <e-mail>")
endif()
set(PACKAGE_MAINTAINER_NAME "${CMAKE_MATCH_1}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME score-query)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "score query for the 2022 澄岭 teacher recruitment written test")
set(CPACK_PACKAGE_DESCRIPTION
    "2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询。
考生输入身份证号和准考证号，即可看到本人的姓名和笔试成绩。

A candidate types an ID-card number and an admission-ticket number and sees
the name and written-test score of the record that matches both. The score
sheet is built into the program; nothing is read from files or the network.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PACKAGE_HOMEPAGE}")

# What the program needs besides the libraries it links: the message box's 确定 comes from
# qtbase_zh_CN.qm, the window's faces from the two font packages, and the platform plugins from
# libqt6gui6, which carries the xcb platform plugin on Debian 12. The Noto faces only cover
# characters the first two lack, which the sample sheet has none of.
set(runtime_packages
    qt6-translations-l10n
    fonts-arphic-uming
    fonts-wqy-zenhei)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package names the Qt libraries by hand")
  list(PREPEND runtime_packages
       "libqt6core6 (>= 6.4)" "libqt6gui6 (>= 6.4)" "libqt6widgets6 (>= 6.4)" libxcb1)
endif()
list(JOIN runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

# Dated from the source, not from the moment of the build, so that two builds of one sheet give
# the same package: SOURCE_DATE_EPOCH when set, else the last commit, else (a source tarball)
# this file's time stamp. cpack dates the package's files from the same.
set(PACKAGE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT PACKAGE_EPOCH)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${package_source} log -1 --format=%ct
                    OUTPUT_VARIABLE PACKAGE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT PACKAGE_EPOCH MATCHES "^[0-9]+$")
  file(TIMESTAMP ${CMAKE_CURRENT_LIST_FILE} PACKAGE_EPOCH "%s" UTC)
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${PACKAGE_EPOCH})
string(TIMESTAMP PACKAGE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP PACKAGE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
set(CPACK_SOURCE_DATE_EPOCH ${PACKAGE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageDate.cmake)

# What Debian asks of a package beside the program: a machine-readable copyright file, the
# changelog and the manual page, compressed as dh_installchangelogs and dh_compress do.
set(PACKAGE_VERSION ${PROJECT_VERSION}-${PACKAGE_RELEASE})
get_filename_component(PACKAGE_SHEET_NAME "${CANDIDATE_DATA}" NAME)
set(package_dir ${PROJECT_BINARY_DIR}/package)
configure_file(${package_source}/app/package/copyright.in ${package_dir}/copyright @ONLY)
configure_file(${package_source}/app/package/changelog.in ${package_dir}/changelog.Debian @ONLY)
set(METAINFO_ID org.example.score_query)
set(metainfo ${package_dir}/${METAINFO_ID}.metainfo.xml)
configure_file(${package_source}/app/package/score-query.metainfo.xml.in ${metainfo} @ONLY)

configure_file(${package_source}/app/package/score-query.1 ${package_dir}/score-query.1 COPYONLY)

find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(name changelog.Debian score-query.1)
  add_custom_command(
    OUTPUT ${package_dir}/${name}.gz
    COMMAND ${GZIP} -9nkf ${package_dir}/${name}
    DEPENDS ${package_dir}/${name}
    VERBATIM)
  list(APPEND compressed ${package_dir}/${name}.gz)
endforeach()
add_custom_target(package_documents ALL DEPENDS ${compressed})

include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${package_dir}/copyright ${package_dir}/changelog.Debian.gz DESTINATION ${doc_dir})
install(FILES ${package_dir}/score-query.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${package_source}/app/package/score-query.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

include(CPack)
