# What the Windows build installs, and the zip made of it (`cpack -G ZIP`
# in the build directory):
#
#   twimport.exe, twexport.exe, twdump.exe, twboard.exe
#   twimport.txt, twexport.txt, twdump.txt, twboard.txt, tidewick.cfg.5.txt
#                             the manual pages as plain text with CR LF
#                             line ends, rendered on the build host
#
# Included from the top-level CMakeLists.txt after every program target.

set(TIDEWICK_PACKAGE_VERSION ${TIDEWICK_VERSION_TEXT})

foreach(program twimport twexport twdump twboard)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()

find_program(TW_GROFF groff REQUIRED)
set(TW_MANUAL_TEXTS)
file(GLOB TW_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.[1-9])
foreach(page ${TW_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "\\.1$" "" name ${name})
  set(text ${CMAKE_BINARY_DIR}/manual/${name}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manual
    COMMAND sh -c "'${TW_GROFF}' -man -Tascii -P-cbou \"$1\" | sed 's/$/\\r/' > \"$2\"" sh ${page} ${text}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND TW_MANUAL_TEXTS ${text})
endforeach()
add_custom_target(tw_manual_texts ALL DEPENDS ${TW_MANUAL_TEXTS})
install(FILES ${TW_MANUAL_TEXTS} DESTINATION .)

set(CPACK_PACKAGE_NAME tidewick)
set(CPACK_PACKAGE_VERSION ${TIDEWICK_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Tidewick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RBBS to FidoNet *.MSG mail importer and exporter")
set(CPACK_PACKAGE_FILE_NAME tidewick-${TIDEWICK_PACKAGE_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
include(CPack)
