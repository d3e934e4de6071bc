# Installation and packaging of the three programs and their manual pages.
#
#   cmake --install build --prefix /some/prefix   # bin/ and share/man/man1/ under the prefix
#   (cd build && cpack -G DEB)                    # z8tools_<version>_<arch>.deb
include(GNUInstallDirs)

install(TARGETS talma vendrik quorra
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES
          ${CMAKE_CURRENT_SOURCE_DIR}/man/talma.1
          ${CMAKE_CURRENT_SOURCE_DIR}/man/vendrik.1
          ${CMAKE_CURRENT_SOURCE_DIR}/man/quorra.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME "z8tools")
set(CPACK_PACKAGE_VENDOR "the Z8 tool set developers")
set(CPACK_PACKAGE_CONTACT "the Z8 tool set developers <z8tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Zilog Z8 cross assembler, source generator and disassembler")
set(CPACK_PACKAGE_DESCRIPTION
    "Three console programs for the Zilog Z8 8-bit microcontroller: talma, a two-pass
cross assembler (Z8 source to Intel HEX object and listing); vendrik, a source
generator that traces the code of a raw ROM image and writes source that talma
reassembles; and quorra, a linear disassembler listing of an image.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Z8 tool set developers <z8tools@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs need only the C and C++ runtime; let dpkg-shlibdeps work out the
# exact versions where it is installed (package dpkg-dev).
find_program(Z8_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(Z8_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
