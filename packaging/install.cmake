# What `cmake --install` puts under the prefix, and the Debian package made
# of it (`cpack -G DEB` in the build directory).
#
#   bin/                      the programs (stripped in the package)
#   share/man/man1, man5      the manual pages, gzip -9n where gzip is found
#   share/doc/tidewick/       README.md, docs/*.md and examples/ (the sample
#                             configuration, the batch job and its systemd
#                             service and timer) in the same places relative
#                             to each other as in the source tree, so the
#                             links between them work there; the copyright
#                             file and the changelog
#
# Included from the top-level CMakeLists.txt after every program target.

set(TIDEWICK_MAINTAINER "Tidewick developers <tidewick@example.org>"
    CACHE STRING "The package's maintainer, as: Name <address>")
set(TIDEWICK_HOMEPAGE "https://tidewick.example.org/"
    CACHE STRING "The package's homepage")
set(TIDEWICK_PACKAGE_VERSION ${TIDEWICK_VERSION_TEXT})

set(TW_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tidewick)
set(TW_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${TW_PACKAGING_OUT}/man)

foreach(program twimport twexport twdump twboard)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Compressed copies are made at build time, so that an install only copies.
find_program(TW_GZIP gzip)
set(TW_COMPRESSED)
function(tw_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${TW_GZIP} -DINPUT=${input} -DOUTPUT=${output}
            -P ${CMAKE_SOURCE_DIR}/packaging/gzip_file.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/packaging/gzip_file.cmake
    VERBATIM)
  set(TW_COMPRESSED ${TW_COMPRESSED} ${output} PARENT_SCOPE)
endfunction()

file(GLOB TW_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.[1-9])
foreach(page ${TW_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  if(TW_GZIP)
    tw_gzip(${page} ${TW_PACKAGING_OUT}/man/${name}.gz)
    install(FILES ${TW_PACKAGING_OUT}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()

install(FILES README.md DESTINATION ${TW_DOC_DIR})
file(GLOB TW_DOCUMENTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${TW_DOCUMENTS} DESTINATION ${TW_DOC_DIR}/docs)
install(FILES examples/tidewick.cfg DESTINATION ${TW_DOC_DIR}/examples)
install(PROGRAMS examples/node-batch.sh DESTINATION ${TW_DOC_DIR}/examples)
install(FILES examples/node-batch.service examples/node-batch.timer DESTINATION ${TW_DOC_DIR}/examples)
install(FILES examples/tidewick.logrotate DESTINATION ${TW_DOC_DIR}/examples)

configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${TW_PACKAGING_OUT}/copyright @ONLY)
install(FILES ${TW_PACKAGING_OUT}/copyright DESTINATION ${TW_DOC_DIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${TW_PACKAGING_OUT}/changelog @ONLY)
if(TW_GZIP)
  tw_gzip(${TW_PACKAGING_OUT}/changelog ${TW_PACKAGING_OUT}/changelog.gz)
  install(FILES ${TW_PACKAGING_OUT}/changelog.gz DESTINATION ${TW_DOC_DIR})
else()
  install(FILES ${TW_PACKAGING_OUT}/changelog DESTINATION ${TW_DOC_DIR})
endif()
add_custom_target(tw_compressed ALL DEPENDS ${TW_COMPRESSED})

set(CPACK_PACKAGE_NAME tidewick)
set(CPACK_PACKAGE_VERSION ${TIDEWICK_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Tidewick")
set(CPACK_PACKAGE_CONTACT ${TIDEWICK_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TIDEWICK_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RBBS to FidoNet *.MSG mail importer and exporter")
set(CPACK_PACKAGE_DESCRIPTION "\
twimport brings the stored messages that a FidoNet tosser has put into
each area's *.MSG directory into the conference of an RBBS bulletin
board and marks mail waiting for the addressees; twexport writes the
messages that callers entered on the board as new stored messages for
the tosser to send. twdump shows what stands in the board's files and
in stored messages without changing them; twboard makes the board's own
files, and posts on it, as the board itself does.")
set(CPACK_STRIP_FILES ON)
# A .deb where Debian builds; a plain zip of the same tree elsewhere.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS crashmail)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
