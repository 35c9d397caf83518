# The Windows installer of both programs: one MSI made with wixl (Debian's msitools), holding
# the programs, every DLL and Qt plugin they load, and the licences. Windows Installer records
# each file it puts down and removes exactly those again, never what the user made.
# msiinfo and msibuild (msitools) patch the upgrade row wixl writes.
find_program(MORVISH_WIXL wixl)
find_program(MORVISH_MSIBUILD msibuild)
find_program(MORVISH_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT MORVISH_WIXL OR NOT MORVISH_MSIBUILD OR NOT MORVISH_PYTHON)
    message(FATAL_ERROR "The Windows installer needs wixl, msibuild and python3 "
        "(Debian: wixl, msitools, python3)")
endif()
# Signing, optional: a code-signing certificate and its private key, given by path (neither
# belongs in the repository), sign both programs before they are packed and the MSI after.
set(MORVISH_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate for the Windows programs")
set(MORVISH_SIGN_KEY "" CACHE FILEPATH "Private key of MORVISH_SIGN_CERT")
set(MORVISH_SIGN_TIMESTAMP "" CACHE STRING "Time stamp server URL for the signatures (optional)")
set(sign_options "")
if(MORVISH_SIGN_CERT OR MORVISH_SIGN_KEY)
    find_program(MORVISH_OSSLSIGNCODE osslsigncode)
    if(NOT MORVISH_SIGN_CERT OR NOT MORVISH_SIGN_KEY OR NOT MORVISH_OSSLSIGNCODE)
        message(FATAL_ERROR "Signing needs MORVISH_SIGN_CERT, MORVISH_SIGN_KEY and osslsigncode "
            "(Debian: osslsigncode)")
    endif()
    set(sign_options --sign-cert ${MORVISH_SIGN_CERT} --sign-key ${MORVISH_SIGN_KEY})
    if(MORVISH_SIGN_TIMESTAMP)
        list(APPEND sign_options --sign-timestamp ${MORVISH_SIGN_TIMESTAMP})
    endif()
endif()
set(MORVISH_INSTALLER ${PROJECT_BINARY_DIR}/morvishware-${PROJECT_VERSION}-x64.msi)
add_custom_command(OUTPUT ${MORVISH_INSTALLER}
    COMMAND ${MORVISH_PYTHON} ${PROJECT_SOURCE_DIR}/tools/windows/make_installer.py
        --build ${PROJECT_BINARY_DIR} --deps ${MORVISH_WINDOWS_DEPS} --version ${version_3}
        --source ${PROJECT_SOURCE_DIR}
        --icon ${PROJECT_BINARY_DIR}/windows-resources/brindlock/brindlock.ico
        --out ${MORVISH_INSTALLER} ${sign_options}
    DEPENDS brindlock morvishgen ${PROJECT_SOURCE_DIR}/tools/windows/make_installer.py
        ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Making the Windows installer")
add_custom_target(windows_installer ALL DEPENDS ${MORVISH_INSTALLER})
