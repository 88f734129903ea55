# `cmake --install`: the program, its desktop entry and its icon in the
# hicolor theme, named by the application's identifier. The window carries
# the identifier as its app id (Wayland) and class (X11, WM_CLASS), and the
# desktop finds the entry by it, and with the entry the name and the icon it
# shows for the window in the dock and the window switcher.
include(GNUInstallDirs)

# The identity, as the configuration compiles it in (context/configuration.hpp).
file(STRINGS ${PROJECT_SOURCE_DIR}/context/configuration.hpp velmorant_identity
     REGEX "^inline constexpr std::string_view (product_name|app_identifier) = \"[^\"]+\";$")
string(REGEX MATCH "app_identifier = \"([^\"]+)\"" velmorant_match "${velmorant_identity}")
set(VELMORANT_APP_ID "${CMAKE_MATCH_1}")
string(REGEX MATCH "product_name = \"([^\"]+)\"" velmorant_match "${velmorant_identity}")
set(VELMORANT_APP_NAME "${CMAKE_MATCH_1}")
if(NOT VELMORANT_APP_ID OR NOT VELMORANT_APP_NAME)
    message(FATAL_ERROR "context/configuration.hpp: the product name or the identifier cannot be read")
endif()

install(TARGETS velmorant-workstation RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The bundle's icons, by their size in pixels (128x128@2x is 256 × 256).
set(velmorant_hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
    list(GET icon 0 file)
    list(GET icon 1 size)
    install(FILES ${PROJECT_SOURCE_DIR}/icons/${file} DESTINATION ${velmorant_hicolor}/${size}/apps
            RENAME ${VELMORANT_APP_ID}.png)
endforeach()

# The entry starts the program where this install puts it, whatever prefix
# the install is given, so it is written at install time.
install(CODE "
    set(VELMORANT_APP_ID \"${VELMORANT_APP_ID}\")
    set(VELMORANT_APP_NAME \"${VELMORANT_APP_NAME}\")
    set(VELMORANT_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velmorant-workstation\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/desktop-entry.in\"
                   \"${CMAKE_BINARY_DIR}/install/${VELMORANT_APP_ID}.desktop\" @ONLY)
    file(INSTALL \"${CMAKE_BINARY_DIR}/install/${VELMORANT_APP_ID}.desktop\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")
