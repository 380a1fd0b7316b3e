# Read by cpack before it makes a package: it dates the package's files from SOURCE_DATE_EPOCH,
# and without it from the moment it runs.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
endif()
