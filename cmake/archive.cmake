# Release archives by CPack: cmake --build BUILD --target package writes
# murvo-VERSION-SYSTEM.tar.gz, or .zip for Windows, into BUILD. Each holds
# murvo, its manual page as roff and as text, the README with what its
# links lead to, the license and the examples, laid out as in the source
# tree. They come from the install component "archive", which a plain
# cmake --install leaves alone.
if(WIN32)
  set(MURVO_ARCHIVE_SYSTEM windows-x86_64)
  set(CPACK_GENERATOR ZIP)
else()
  # Debian's names for the ARM systems, as on a Raspberry Pi.
  set(MURVO_ARCHIVE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
  string(REPLACE linux-aarch64 linux-arm64 MURVO_ARCHIVE_SYSTEM ${MURVO_ARCHIVE_SYSTEM})
  string(REGEX REPLACE "^linux-arm$" linux-armhf MURVO_ARCHIVE_SYSTEM ${MURVO_ARCHIVE_SYSTEM})
  set(CPACK_GENERATOR TGZ)
endif()

find_program(MURVO_GROFF groff)
if(MURVO_GROFF)
  add_custom_command(OUTPUT murvo.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${MURVO_GROFF} -DIN=${PROJECT_SOURCE_DIR}/murvo.1 -DOUT=murvo.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/mantext.cmake
    DEPENDS murvo.1 cmake/mantext.cmake VERBATIM)
  add_custom_target(murvo_txt ALL DEPENDS murvo.txt)
else()
  message(STATUS "No groff: no text manual page, so no release archive (Debian: apt-get install groff-base)")
endif()

install(TARGETS murvo RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES README.md HACKING.md LICENSE murvo.1 ${PROJECT_BINARY_DIR}/murvo.txt
        DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${MURVO_PICTURES} DESTINATION doc COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${MURVO_EXAMPLES} DESTINATION examples COMPONENT archive EXCLUDE_FROM_ALL)

# The same bytes from every build of one release: the files' dates are the
# release's, that of the first entry of debian/changelog (as a Debian
# package build takes it), unless SOURCE_DATE_EPOCH says otherwise; CPack's
# archive writer reads that. A script after CPack writes each archive again
# with its files in sorted order, whatever order the file system lists
# them in.
file(STRINGS debian/changelog MURVO_RELEASE_LINE REGEX "^ -- " LIMIT_COUNT 1)
if(NOT MURVO_RELEASE_LINE MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) \\+0000$")
  message(FATAL_ERROR "debian/changelog: no date in UTC (+0000) in its first entry: ${MURVO_RELEASE_LINE}")
endif()
set(d ${CMAKE_MATCH_1})
set(y ${CMAKE_MATCH_3})
string(FIND "JanFebMarAprMayJunJulAugSepOctNovDec" "${CMAKE_MATCH_2}" m)
math(EXPR m "${m} / 3 + 1")
# Days since 1970-01-01 of a date in the Gregorian calendar, from a year
# that begins in March.
if(m LESS_EQUAL 2)
  math(EXPR y "${y} - 1")
  math(EXPR m "${m} + 9")
else()
  math(EXPR m "${m} - 3")
endif()
math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
math(EXPR CPACK_MURVO_RELEASE_EPOCH
     "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/archive-date.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/archive-sort.cmake)

set(CPACK_PACKAGE_NAME murvo)
set(CPACK_PACKAGE_VERSION ${MURVO_VERSION})
set(CPACK_PACKAGE_FILE_NAME murvo-${MURVO_VERSION}-${MURVO_ARCHIVE_SYSTEM})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};murvo;archive;/")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
