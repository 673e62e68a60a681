# The Windows desktop program platix.exe: plain Win32 windows and common controls
# on the same core as the Qt program. platix_win32 holds its windows (the tests
# under Wine link it), the executable adds the entry and the resources.
file(GLOB PLATIX_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM PLATIX_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
platix_layer(platix_win32 frontends/win32 SOURCES ${PLATIX_WIN32_SOURCES}
             LINKS platix_core comctl32 comdlg32 uxtheme shell32 gdi32 user32)
target_compile_definitions(platix_win32 PUBLIC UNICODE _UNICODE)

# The application icon in eight sizes, rendered from the SVG at build time
# (rsvg-convert), packed by icotool.
set(PLATIX_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/io.github.platix.Platix.svg)
set(PLATIX_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/platix.ico)
find_program(PLATIX_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(PLATIX_ICOTOOL icotool REQUIRED)
set(platix_icon_pngs)
set(platix_icon_commands)
foreach(size 256 128 96 72 64 48 32 16)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icon/${size}.png)
  list(APPEND platix_icon_pngs ${png})
  list(APPEND platix_icon_commands COMMAND ${PLATIX_RSVG_CONVERT} -w ${size} -h ${size} ${PLATIX_ICON_SVG} -o ${png})
endforeach()
add_custom_command(OUTPUT ${PLATIX_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icon
  ${platix_icon_commands}
  # The 256-pixel image stays PNG inside the icon, the others become bitmaps.
  COMMAND ${PLATIX_ICOTOOL} -c -o ${PLATIX_ICON_FILE} -r ${CMAKE_CURRENT_BINARY_DIR}/icon/256.png
          ${CMAKE_CURRENT_BINARY_DIR}/icon/128.png ${CMAKE_CURRENT_BINARY_DIR}/icon/96.png
          ${CMAKE_CURRENT_BINARY_DIR}/icon/72.png ${CMAKE_CURRENT_BINARY_DIR}/icon/64.png
          ${CMAKE_CURRENT_BINARY_DIR}/icon/48.png ${CMAKE_CURRENT_BINARY_DIR}/icon/32.png
          ${CMAKE_CURRENT_BINARY_DIR}/icon/16.png
  DEPENDS ${PLATIX_ICON_SVG}
  COMMENT "Rendering the application icon")

set(PLATIX_MANIFEST_FILE ${CMAKE_CURRENT_LIST_DIR}/resources/platix.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/resources/platix.rc.in ${CMAKE_CURRENT_BINARY_DIR}/platix.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/platix.rc PROPERTIES
  OBJECT_DEPENDS "${PLATIX_ICON_FILE};${PLATIX_MANIFEST_FILE}")

add_executable(platix WIN32 ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/platix.rc)
target_link_libraries(platix PRIVATE platix_win32)
target_link_options(platix PRIVATE -municode)
set_target_properties(platix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src)
install(TARGETS platix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A developer tool: saves a picture of each window (tools/windows-screenshot.sh).
add_executable(platix-win32-screenshot ${PROJECT_SOURCE_DIR}/tools/screenshot/win32_screenshot.cpp
               ${CMAKE_CURRENT_BINARY_DIR}/platix.rc)
target_link_libraries(platix-win32-screenshot PRIVATE platix_win32 gdiplus)
target_link_options(platix-win32-screenshot PRIVATE -municode)
add_dependencies(platix-win32-screenshot platix)
set_target_properties(platix-win32-screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
