# The Debian package, made by CPack from the install rules:
#   cmake --build build/default --target package   (or: cd build/default && cpack -G DEB)
# Included before the folders: their install rules take the directory
# permissions set here, whatever the umask of whoever builds.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The installed program finds Qt where the system keeps its libraries:
# qt_standard_project_setup() adds an $ORIGIN search path, which Debian does
# not want and nothing here needs.
set(CMAKE_SKIP_INSTALL_RPATH ON)

# Placeholders until the project has a public home; the metainfo's id
# io.github.zorvek.zorvek names the same place.
set(ZORVEK_MAINTAINER "Zorvek developers <zorvek@users.noreply.github.io>")
set(ZORVEK_HOMEPAGE "https://github.com/zorvek/zorvek")

# Debian compresses the manual page and the changelog at the highest level,
# with no name or time stamp in the header: the same source gives the same bytes.
find_program(ZORVEK_GZIP gzip REQUIRED)
function(zorvek_add_gzipped name source destination)
  set(copy ${PROJECT_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND ${ZORVEK_GZIP} -9nf ${copy}
                     DEPENDS ${source}
                     COMMENT "Compressing ${name}"
                     VERBATIM)
  add_custom_target(zorvek_${name}_gz ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()
zorvek_add_gzipped(zorvek.1 ${ZORVEK_MANUAL} ${CMAKE_INSTALL_MANDIR}/man1)
# A version without a Debian revision is a native package, whose changelog is
# changelog.gz in Debian's format.
zorvek_add_gzipped(changelog ${PROJECT_SOURCE_DIR}/docs/changelog ${CMAKE_INSTALL_DATADIR}/doc/zorvek)

# Debian's hardening of the programs it ships, where the build optimises and
# the sanitizers do not instrument: checked libc calls (_FORTIFY_SOURCE needs
# optimisation), and the relocations resolved at start-up so that the whole
# offset table can be made read-only.
if(NOT ZORVEK_SANITIZE)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,now)
endif()

# The copyright file in Debian's machine-readable format, with the licence
# text taken from LICENSE, so that the two cannot differ.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE zorvek_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" zorvek_copyright_line "${zorvek_license}")
set(ZORVEK_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${zorvek_license}" "Permission is hereby granted" zorvek_permission_start)
string(SUBSTRING "${zorvek_license}" ${zorvek_permission_start} -1 zorvek_license)
string(STRIP "${zorvek_license}" zorvek_license)
# A field's continuation lines start with a space; an empty line is " .".
string(REPLACE "\n\n" "\n.\n" zorvek_license "${zorvek_license}")
string(REPLACE "\n" "\n " ZORVEK_LICENSE_TEXT " ${zorvek_license}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvek)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZORVEK_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ZORVEK_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "step response of a linear circuit by the state-variable method")
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvek is a teaching tool for a laboratory exercise in circuit modelling.
It computes the step response of a fixed linear circuit, with a voltage
source, a current source, two coils, a capacitor and resistors, by the
state-variable method with explicit Euler integration.

The student types the element values beside the schematic and watches the
current through a coil, or the voltage across the capacitor, on a simulated
oscilloscope, whose picture can be saved as a BMP file. The values are kept
in files, a variant is taken from the teacher's table of variants, and the
run is written as a PDF protocol. On the command line it prints the analysis
of the circuit as JSON, without a display.")
# Stripped as Debian strips (dh_strip), on the staging tree.
set(CPACK_ZORVEK_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripForDebian.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links, with their versions, from the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads by name at run time, which dpkg-shlibdeps cannot
# see: Qt's translations of its own dialogs (qt6-translations-l10n) and the
# faces the windows are drawn for (fonts-liberation: Liberation Sans and Serif,
# with the Cyrillic and the "№" that the windows show; fonts-dejavu-core behind
# them for what Liberation lacks and our numbers and readouts write: the narrow
# no-break space between digit groups, the superscripts of "× 10⁻⁸", the
# subscripts of t₁). The SVG icon engine and image plugin that our icons need
# ship in libqt6svg6, beside the libQt6Svg.so.6 that the program links, so
# dpkg-shlibdeps lists it already; the package test holds the Depends field to
# all four.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation, fonts-dejavu-core")

include(CPack)
