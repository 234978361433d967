# The Debian package (cpack -G DEB in a Release build; scripts/package does it). Its runtime
# dependencies are computed from the binaries by dpkg-shlibdeps.

set(ORVEL_PACKAGE_MAINTAINER "orvel maintainers <maintainers@users.noreply.c-seed-d2dc9aa1.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(ORVEL_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian package (left out when empty)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel-lsp)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "orvel")
set(CPACK_PACKAGE_CONTACT "${ORVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "language server and checker for long-form Markdown prose")
set(CPACK_PACKAGE_DESCRIPTION [=[
orvel-lsp checks a book or thesis written as Markdown chapters with an
orvel.toml manifest and a BibTeX or CSL-JSON bibliography: typographic
characters that have a plain spelling, lines that hold more than one
sentence, undefined citations and cross-references. orvel-lsp is the
language server for editors; orvel-check runs the same checks in a
terminal or in CI.]=])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVEL_PACKAGE_MAINTAINER}")
if(ORVEL_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVEL_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # orvel-lsp_0.1.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
