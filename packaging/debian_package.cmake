# `cpack` in a build folder makes one Debian package with both programs, their menu entries,
# icons and metainfo, and the asset host. Included from the top level, so that CPack's
# configuration lands in the build folder's root.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvishware)
set(CPACK_PACKAGE_VENDOR Morvishware)
set(CPACK_PACKAGE_CONTACT "Morvishware <packaging@morvishware.invalid>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};morvishware;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "password vault and password generator
 Brindlock keeps a key file and a password file that maps each site to its
 password, encrypted as a Fernet token under the key; one window saves, loads,
 shows, copies and deletes passwords.
 .
 morvishgen draws random passwords from the character classes you choose and
 rates them Weak, Moderate or Strong.
 .
 Both show the Morvishware logo, fetched over HTTPS; morvishware-asset-host
 serves the installed assets on 127.0.0.1.")
# The libraries the programs link, found by dpkg-shlibdeps (Qt's platform plugins come with
# libqt6gui6 among them); then what they start at run time, which no linker sees: the vault
# asks for administrator rights through pkexec, and the asset host is Python calling openssl.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec, python3, openssl")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")

include(CPack)
