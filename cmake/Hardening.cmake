# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on, for
# every target of the project, so that the tests run what the package holds. Left
# out where they would get in the way: with the sanitizers and in the fuzzers, which check more
# themselves, and _FORTIFY_SOURCE in unoptimised builds, which it needs optimisation for. Its
# optimisation and debug flags are the build type's business and are left out too. A Windows
# program has the MinGW linker's defaults: address space randomisation and no executable data.
set(HARDENING_COMPILE_OPTIONS)
set(HARDENING_LINK_OPTIONS)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags")
elseif(NOT SANITIZE AND NOT BUILD_FUZZERS AND NOT WIN32)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(kind STREQUAL LDFLAGS)
        list(APPEND HARDENING_LINK_OPTIONS ${flag})
      elseif(flag MATCHES "^-D_FORTIFY_SOURCE")
        list(APPEND HARDENING_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:${flag}>)
      elseif(NOT flag MATCHES "^-(g.*|O.*|ffile-prefix-map=.*)$")
        list(APPEND HARDENING_COMPILE_OPTIONS ${flag})
      endif()
    endforeach()
  endforeach()
endif()
