# Installation of the manual pages and the Debian package of both programs.
#   cmake --build build && (cd build && cpack -G DEB)
# The package's dependencies are the shared libraries the programs link, as dpkg-shlibdeps
# finds them (libc6, libstdc++6, libgcc-s1, libssl3).
include(GNUInstallDirs)

find_program(UC_GZIP gzip)
set(uc_man_pages user_cli.1 id_testkit.1)
set(uc_man_outputs "")
foreach(page IN LISTS uc_man_pages)
  set(src ${PROJECT_SOURCE_DIR}/man/${page})
  if(UC_GZIP)
    # Debian installs manual pages compressed; -n keeps the archive free of time stamps.
    set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${UC_GZIP} -9nc ${src} > ${out}
      DEPENDS ${src} VERBATIM)
  else()
    set(out ${src})
  endif()
  list(APPEND uc_man_outputs ${out})
endforeach()
add_custom_target(uc_man_pages ALL DEPENDS ${uc_man_outputs})
install(FILES ${uc_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Subcommands, options and file names complete in bash; bash-completion loads a program's
# file on first use, by the program's name.
install(FILES ${PROJECT_SOURCE_DIR}/completion/user_cli ${PROJECT_SOURCE_DIR}/completion/id_testkit
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# What a Debian package must carry besides the programs: the changelog (compressed, as for
# the manual pages) and the copyright file, in the package's documentation folder.
set(uc_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/user-cli)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${uc_doc_dir})
if(UC_GZIP)
  set(uc_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${uc_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${UC_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${uc_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(uc_changelog ALL DEPENDS ${uc_changelog})
  install(FILES ${uc_changelog} DESTINATION ${uc_doc_dir})
endif()

set(CPACK_PACKAGE_NAME "user-cli")
set(CPACK_PACKAGE_VENDOR "user_cli developers")
set(CPACK_PACKAGE_CONTACT "user_cli developers <user-cli@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Account holder's command-line client of a blockchain identity layer")
# Lines of at most 80 columns, as Debian tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "user_cli asks an identity provider for an identity object, turns the identity
into account credentials with zero-knowledge proofs, and recovers a lost
identity from a 24-word seed phrase. Everything is computed locally. The
package also holds id_testkit, a local identity layer for testing.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Only the programs and their manual pages: no headers or static libraries are installed.
include(CPack)
