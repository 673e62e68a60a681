# The Qt 6 desktop program: platix_gui holds its windows (the widget tests link
# it), the executable `platix` adds the entry.
qt_standard_project_setup()

file(GLOB PLATIX_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
list(REMOVE_ITEM PLATIX_GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp)

platix_layer(platix_gui frontends/qt SOURCES ${PLATIX_GUI_SOURCES} LINKS platix_core Qt6::Widgets)
set_target_properties(platix_gui PROPERTIES AUTOMOC ON)

set(PLATIX_ICON_SIZES 256 128 96 72 64 48 32 16)
set(PLATIX_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(platix_icon_files)
foreach(size ${PLATIX_ICON_SIZES})
  list(APPEND platix_icon_files ${PLATIX_DATA_DIR}/icons/${size}.png)
endforeach()
qt_add_resources(platix_gui platix_icons PREFIX / BASE ${PLATIX_DATA_DIR} FILES ${platix_icon_files})

add_executable(platix ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(platix PRIVATE platix_gui)

# A developer tool: saves a picture of each window (tools/screenshot.sh).
add_executable(platix-screenshot ${PROJECT_SOURCE_DIR}/tools/screenshot/screenshot.cpp)
target_link_libraries(platix-screenshot PRIVATE platix_gui)
set_target_properties(platix-screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

# Desktop integration: raw disks need root, so the desktop entry starts the program
# through a launcher that asks polkit (pkexec) for it.
set(PLATIX_INSTALLED_BINARY ${CMAKE_INSTALL_FULL_BINDIR}/platix)
set(PLATIX_INSTALLED_LAUNCHER ${CMAKE_INSTALL_FULL_BINDIR}/platix-pkexec)
configure_file(${PLATIX_DATA_DIR}/platix-pkexec.in ${CMAKE_CURRENT_BINARY_DIR}/platix-pkexec @ONLY)
configure_file(${PLATIX_DATA_DIR}/io.github.platix.Platix.desktop.in
               ${CMAKE_CURRENT_BINARY_DIR}/io.github.platix.Platix.desktop @ONLY)
configure_file(${PLATIX_DATA_DIR}/io.github.platix.Platix.policy.in
               ${CMAKE_CURRENT_BINARY_DIR}/io.github.platix.Platix.policy @ONLY)

install(TARGETS platix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/platix-pkexec DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/io.github.platix.Platix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# polkit reads actions from its own folder only, whatever the prefix of the rest.
set(PLATIX_POLKIT_ACTIONS_DIR /usr/share/polkit-1/actions CACHE PATH "Folder polkit reads its actions from")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/io.github.platix.Platix.policy DESTINATION ${PLATIX_POLKIT_ACTIONS_DIR})
foreach(size ${PLATIX_ICON_SIZES})
  install(FILES ${PLATIX_DATA_DIR}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME io.github.platix.Platix.png)
endforeach()
install(FILES ${PLATIX_DATA_DIR}/icons/io.github.platix.Platix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PLATIX_DATA_DIR}/man/platix.1 ${PLATIX_DATA_DIR}/man/platix-pkexec.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# What software centres show (AppStream), beside the desktop entry it names.
install(FILES ${PLATIX_DATA_DIR}/io.github.platix.Platix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
