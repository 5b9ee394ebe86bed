# Read by CPack before it writes an archive: the files are dated at the
# release, unless SOURCE_DATE_EPOCH is set already.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_MURVO_RELEASE_EPOCH})
endif()
