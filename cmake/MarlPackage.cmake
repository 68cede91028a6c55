# The Debian package (./run package): cpack's DEB generator over what `cmake --install` installs,
# built with the prefix /usr (so that the programs look for their screen files in
# /usr/share/marlock). The version is the project's, as --version prints it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marlock)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Marlock for Linux developers <marlock@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet file-echo suite for nodes running the Ivora BBS")
# The control file's long description, below the summary (lines of at most 80 columns).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
marlock processes the inbound TICs of a FidoNet node: it checks each one,
stores its file, enters it in the BBS's file base and forwards it to the other
nodes of its area, as stored netmail messages or binkd flow files. marlset is
the full-screen editor of the configuration, marlpost hatches local files into
an area (from its form or from scripts), and marlcfg exports and imports the
configuration as TOML. The configuration and data files are those of the DOS
programs, byte for byte.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories of the package get the modes a Debian package has (0755), whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/package")
include(CPack)
