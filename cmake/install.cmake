# Installation and packaging of the three programs, their manual pages, the
# licence and the change log.
#
#   cmake --install build --prefix /some/prefix   # bin/, share/man/man1/, share/doc/z8tools/
#   (cd build && cpack -G DEB)                    # z8tools_<version>_<arch>.deb
#
# The manual pages and the change log are installed compressed (gzip -9n, as
# Debian packages carry them) where gzip is found, and as they are otherwise.
include(GNUInstallDirs)

install(TARGETS talma vendrik quorra
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The maintainer named in the package: DEBFULLNAME and DEBEMAIL from the
# environment when both are set (the Debian packaging tools' convention).
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(Z8_DEFAULT_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(Z8_DEFAULT_MAINTAINER "Z8 tool set developers <z8tools@example.org>")
endif()
set(Z8_PACKAGE_MAINTAINER "${Z8_DEFAULT_MAINTAINER}" CACHE STRING
    "Maintainer field of the Debian package (name <address>)")

# /usr/share/doc/z8tools/copyright in the machine-readable Debian format, made
# from LICENSE: the licence text indented by one blank, empty lines as " .".
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE Z8_LICENSE_TEXT)
string(STRIP "${Z8_LICENSE_TEXT}" Z8_LICENSE_TEXT)
string(REPLACE "\n" "\n " Z8_LICENSE_PARAGRAPH " ${Z8_LICENSE_TEXT}")
string(REGEX REPLACE "\n \n" "\n .\n" Z8_LICENSE_PARAGRAPH "${Z8_LICENSE_PARAGRAPH}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The programs' own misspelt texts, which lintian would take for typos.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME z8tools)

set(Z8_MAN_PAGES talma.1 vendrik.1 quorra.1)
set(Z8_MAN5_PAGES z8desc.5)  # the description file of vendrik and quorra
find_program(Z8_GZIP gzip)
# The gzip -9n copies of the pages `pages` in the build tree, named in `var`.
function(z8_compressed_pages var)
  set(outs)
  foreach(page IN LISTS ARGN)
    set(in ${CMAKE_CURRENT_SOURCE_DIR}/man/${page})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
                       COMMAND ${Z8_GZIP} -9n -c ${in} > ${out}
                       DEPENDS ${in} VERBATIM)
    list(APPEND outs ${out})
  endforeach()
  set(${var} ${outs} PARENT_SCOPE)
endfunction()

if(Z8_GZIP)
  z8_compressed_pages(compressed ${Z8_MAN_PAGES})
  z8_compressed_pages(compressed5 ${Z8_MAN5_PAGES})
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
                     COMMAND ${Z8_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog}
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(z8_compressed_docs ALL DEPENDS ${compressed} ${compressed5} ${changelog})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${compressed5} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  list(TRANSFORM Z8_MAN_PAGES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/man/)
  install(FILES ${Z8_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(TRANSFORM Z8_MAN5_PAGES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/man/)
  install(FILES ${Z8_MAN5_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME "z8tools")
set(CPACK_PACKAGE_VENDOR "the Z8 tool set developers")
set(CPACK_PACKAGE_CONTACT "${Z8_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Zilog Z8 cross assembler, source generator and disassembler")
# Lines of at most 79 characters: dpkg shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Three console programs for the Zilog Z8 8-bit microcontroller:
talma, a two-pass cross assembler (Z8 source to an Intel HEX object
and a listing); vendrik, a source generator that traces the code of a
raw ROM image and writes source that talma reassembles; and quorra, a
linear disassembler listing of an image.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${Z8_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs need only the C library (and the C++ runtime where it is not
# linked in, see Z8_STATIC_RUNTIME); let dpkg-shlibdeps work out the exact
# versions where it is installed (package dpkg-dev).
find_program(Z8_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(Z8_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(Z8_RUNTIME_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
