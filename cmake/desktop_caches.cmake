# Brings the icon theme's cache and the desktop database up to date for the folders that an
# install manifest names, after `make install` and `make uninstall`. Run with
# -DMANIFEST=<install_manifest.txt>.
#
# Only caches that exist are rebuilt: without one, icon themes and menus read the folders
# themselves, and a cache made here would go stale at the next install that does not refresh
# it. A missing tool is no error.
if(NOT MANIFEST)
    message(FATAL_ERROR "desktop_caches: MANIFEST is not set")
endif()
if(NOT EXISTS "${MANIFEST}")
    return()
endif()

file(STRINGS "${MANIFEST}" installed)
set(themes "")
set(menus "")
foreach(file IN LISTS installed)
    if(file MATCHES "^(.*/share/icons/hicolor)/")
        list(APPEND themes "${CMAKE_MATCH_1}")
    elseif(file MATCHES "^(.*/share/applications)/[^/]+\\.desktop$")
        list(APPEND menus "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES themes)
list(REMOVE_DUPLICATES menus)

find_program(GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
foreach(theme IN LISTS themes)
    if(GTK_UPDATE_ICON_CACHE AND EXISTS "${theme}/icon-theme.cache")
        execute_process(COMMAND "${GTK_UPDATE_ICON_CACHE}" --quiet --force --ignore-theme-index
            "${theme}" TIMEOUT 60)
    endif()
endforeach()
foreach(menu IN LISTS menus)
    if(UPDATE_DESKTOP_DATABASE AND EXISTS "${menu}/mimeinfo.cache")
        execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" --quiet "${menu}" TIMEOUT 60)
    endif()
endforeach()
