# Packages of the Windows build: a ZIP of platix.exe and platix-cli.exe with the
# README, and an installer made by NSIS (makensis runs on Linux too) with a
# Start-menu shortcut to platix.exe and an uninstaller. `cpack` in the build folder
# makes both.
enable_language(RC)

# Programs and documents side by side in the package's top folder. The documents
# get Windows line ends, so Notepad of every Windows version shows them right.
set(CMAKE_INSTALL_BINDIR .)
configure_file(${CMAKE_SOURCE_DIR}/data/windows/README.txt ${CMAKE_BINARY_DIR}/package/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/LICENSE.txt DESTINATION .)

set(CPACK_PACKAGE_NAME Platix)
set(CPACK_PACKAGE_VENDOR Platix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Platix: disk copies and disk images")
set(CPACK_PACKAGE_FILE_NAME Platix-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Platix)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_DISPLAY_NAME "Platix ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Platix ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# The Start-menu folder "Platix" with the program and the uninstaller. The programs
# lie in the install folder itself, not in a bin folder below it.
set(CPACK_PACKAGE_EXECUTABLES "platix;Platix ${PROJECT_VERSION}")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# The installer's licence page shows the licence the package ships.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt)
set(CPACK_NSIS_INSTALLED_ICON_NAME platix.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/src/platix.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/src/platix.ico)
include(CPack)
