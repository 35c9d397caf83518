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
# The synopsis, then the long description; cpack indents it and marks empty lines.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password vault and password generator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brindlock keeps a key file and a password file that maps each site to its
password, encrypted as a Fernet token under the key. One window saves, loads,
shows, copies and deletes passwords.

morvishgen draws random passwords from the character classes you choose and
rates them Weak, Moderate or Strong.

Both show the Morvishware logo, fetched over HTTPS from the asset host that
the package runs on 127.0.0.1 as a socket-activated service.")
# The libraries the programs link, found by dpkg-shlibdeps (Qt's platform plugins come with
# libqt6gui6 among them); then what they load or start at run time, which no linker sees: the
# fetches load libcurl (the OpenSSL flavour, whose libssl and libcrypto the trust store then
# calls; libssl3, which holds both, is found already for the vault's libcrypto and may not be
# named twice), at least 7.85.0, the first with CURLOPT_PROTOCOLS_STR and
# CURLOPT_REDIR_PROTOCOLS_STR (curl_multi_wakeup needs 7.68.0); the generator loads SDL2 and
# SDL2_mixer for its click, the vault asks for administrator rights through pkexec, Qt's
# wayland platform plugin (qt6-wayland) opens the elevated vault's window natively in a Wayland
# session, and the asset host is Python calling openssl. ca-certificates only for a package whose assets come
# from a host the system's store vouches for (ASSET_CA_FILE empty): the usual package trusts
# the installed asset host's CA alone and reads no other.
# (The maintainer scripts' deb-systemd-helper comes with init-system-helpers, an essential
# package.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcurl4 (>= 7.85.0), libsdl2-2.0-0, libsdl2-mixer-2.0-0, pkexec, qt6-wayland, python3, openssl")
if(ASSET_CA_FILE STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
endif()

# The maintainer scripts: the asset host's certificates at install, gone at purge.
foreach(script postinst prerm postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in
        ${PROJECT_BINARY_DIR}/debian/${script} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A package's programs must trust the installed host's CA (or, with the asset host elsewhere,
# the system's store), never a CA a developer's run left in this build's cache. Checked when
# cpack runs, so that a developer build still packages nothing by mistake.
set(MORVISH_PACKAGE_CA_FILE "${MORVISH_SYSTEM_ASSET_STATE}/ca.pem")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/debian/package-checks.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "
if(NOT \"${ASSET_CA_FILE}\" STREQUAL \"${MORVISH_PACKAGE_CA_FILE}\" AND NOT \"${ASSET_CA_FILE}\" STREQUAL \"\")
    message(FATAL_ERROR \"This build trusts ${ASSET_CA_FILE} for its assets, which the package's \"
        \"users do not have. Build the package from the 'package' preset (cmake --preset package).\")
endif()
if(NOT \"${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")
    message(FATAL_ERROR \"The package's service files name ${CMAKE_INSTALL_FULL_BINDIR}; configure \"
        \"with CMAKE_INSTALL_PREFIX=/usr (the 'package' preset does).\")
endif()
")

include(CPack)
