# `cpack -G DEB` in the build folder makes the package the office hands out.

set(PACKAGE_MAINTAINER "Examination office <exam-office@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <e-mail>")
# apt leaves an installed package alone when the new one has the same version, so a package
# rebuilt from a corrected score sheet needs a higher release number to replace it.
set(PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package; raise it for every new sheet")
if(NOT PACKAGE_RELEASE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "PACKAGE_RELEASE \"${PACKAGE_RELEASE}\" is not a whole number from 1 up")
endif()

set(CPACK_PACKAGE_NAME score-query)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询")
set(CPACK_PACKAGE_DESCRIPTION
    "A candidate types an ID-card number and an admission-ticket number and sees the name and\n\
written-test score of the record that matches both. The score sheet is built into the\n\
program.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Nothing the program needs at run time is linked in: the message box's 确定 comes from
# qtbase_zh_CN.qm, the window's faces from the font packages, and the platform plugins from
# libqt6gui6, which carries the xcb platform plugin on Debian 12.
set(runtime_packages
    qt6-translations-l10n
    fonts-arphic-uming
    fonts-wqy-zenhei
    fonts-noto-cjk)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package names the Qt libraries by hand")
  list(PREPEND runtime_packages
       "libqt6core6 (>= 6.4)" "libqt6gui6 (>= 6.4)" "libqt6widgets6 (>= 6.4)" libxcb1)
endif()
list(JOIN runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
