# Installs the build into a fresh prefix, as `make install` does, and checks what arrived: the
# program, its libraries, the systemd unit, the desktop entry (valid for desktop-file-validate)
# and the icon in every size of the hicolor theme. Then refreshes the caches that were there
# and uninstalls with the manifest, as `make install` and `make uninstall` do: exactly the
# installed files go, and other programs' files stay.
#
# Run with -DBUILD_DIR=<build folder> -DSOURCE_DIR=<source folder> -DPREFIX=<a folder to use>
# -DAPP_ID=<the application's id>.
# It installs the default component, whose manifest (install_manifest_Unspecified.txt) lies
# beside the one of `make install`, which `make uninstall` reads and this leaves alone.

function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "${text}")
endfunction()

# Whether a binary file holds the text (the icon cache keeps the icons' names as plain text).
function(file_holds path text result)
    file(READ "${path}" bytes HEX)
    string(HEX "${text}" wanted)
    string(FIND "${bytes}" "${wanted}" at)
    if(at EQUAL -1)
        set(${result} FALSE PARENT_SCOPE)
    else()
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
set(hicolor "${PREFIX}/share/icons/hicolor")
set(applications "${PREFIX}/share/applications")
# Another program's icon and menu entry, and caches that list them.
file(WRITE "${hicolor}/48x48/apps/other.png" "not ours")
file(WRITE "${applications}/other.desktop" "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n")
find_program(GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(GTK_UPDATE_ICON_CACHE)
    execute_process(COMMAND "${GTK_UPDATE_ICON_CACHE}" --quiet --force --ignore-theme-index
        "${hicolor}" RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0 OR NOT EXISTS "${hicolor}/icon-theme.cache")
        fail("gtk-update-icon-cache made no cache: ${status}")
    endif()
endif()

set(manifest "${BUILD_DIR}/install_manifest_Unspecified.txt")
file(REMOVE "${manifest}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    --component Unspecified
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
if(NOT status EQUAL 0)
    fail("cmake --install failed (${status}):\n${output}")
endif()

set(expected bin/omrivi lib/omrivi/omrivi-monitor.so lib/omrivi/omrivi-desktop.so
    lib/systemd/user/omrivi.service share/applications/${APP_ID}.desktop
    share/icons/hicolor/scalable/apps/omrivi.svg share/metainfo/${APP_ID}.metainfo.xml
    share/man/man1/omrivi.1.gz share/bash-completion/completions/omrivi
    share/zsh/site-functions/_omrivi share/fish/vendor_completions.d/omrivi.fish
    share/doc/omrivi/copyright share/doc/omrivi/changelog.gz)
# The layer-shell plugin, where the build could make it.
if(EXISTS "${BUILD_DIR}/wayland-shell-integration/libomrivi-layer-shell.so")
    list(APPEND expected lib/omrivi/wayland-shell-integration/libomrivi-layer-shell.so)
endif()
set(sizes 16 22 24 32 48 64 128 256)
foreach(size IN LISTS sizes)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/omrivi.png)
endforeach()

# The manifest lists exactly those files, and each is there.
file(STRINGS "${manifest}" listed)
set(wanted "")
foreach(file IN LISTS expected)
    list(APPEND wanted "${PREFIX}/${file}")
    if(NOT EXISTS "${PREFIX}/${file}")
        fail("not installed: ${file}")
    endif()
endforeach()
list(SORT listed)
list(SORT wanted)
if(NOT listed STREQUAL wanted)
    fail("the manifest lists\n  ${listed}\ninstead of\n  ${wanted}")
endif()

# Each PNG is as large as its folder says (the width and height of its IHDR chunk).
foreach(size IN LISTS sizes)
    set(png "${hicolor}/${size}x${size}/apps/omrivi.png")
    file(READ "${png}" signature HEX LIMIT 8)
    file(READ "${png}" dimensions HEX OFFSET 16 LIMIT 8)
    math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" side "${side}")
    string(LENGTH "${side}" length)
    math(EXPR padding "8 - ${length}")
    string(REPEAT "0" ${padding} zeros)
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${zeros}${side}${zeros}${side}")
        fail("${png} is not a ${size} x ${size} PNG: ${signature} ${dimensions}")
    endif()
endforeach()
file(READ "${hicolor}/scalable/apps/omrivi.svg" svg)
if(NOT svg MATCHES "<svg width=\"256\" height=\"256\"[ \n]+viewBox=\"0 0 256 256\"")
    fail("the scalable icon lacks its size:\n${svg}")
endif()

# The desktop entry: valid, and naming the program and its icon.
set(entry "${applications}/${APP_ID}.desktop")
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
    if(NOT status EQUAL 0 OR output MATCHES "error:|warning:|hint:")
        fail("desktop-file-validate refuses the entry (${status}):\n${output}")
    endif()
else()
    message(STATUS "desktop-file-validate is not installed: the entry is checked by its keys only")
endif()
file(STRINGS "${entry}" lines)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Omrivi" "Exec=omrivi" "Icon=omrivi"
        "Terminal=false" "Categories=Development;" "StartupNotify=false"
        "X-GNOME-UsesNotifications=true")
    list(FIND lines "${line}" at)
    if(at EQUAL -1)
        fail("the desktop entry lacks ${line}")
    endif()
endforeach()
foreach(key GenericName Comment "Comment\\[hu\\]")
    if(NOT lines MATCHES "(^|;)${key}=[^;]")
        fail("the desktop entry lacks ${key}")
    endif()
endforeach()

# The cache that was there now lists the icon.
execute_process(COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${manifest}
    -P "${SOURCE_DIR}/cmake/desktop_caches.cmake" RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
    fail("refreshing the caches failed: ${status}")
endif()
if(GTK_UPDATE_ICON_CACHE)
    file_holds("${hicolor}/icon-theme.cache" omrivi listed)
    if(NOT listed)
        fail("the icon cache was not refreshed after installing")
    endif()
endif()
if(EXISTS "${applications}/mimeinfo.cache")
    fail("a desktop database was made where there was none")
endif()

# Uninstalling removes exactly the installed files and the program's own library and
# documentation folders.
execute_process(COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${manifest}
    -P "${SOURCE_DIR}/cmake/uninstall.cmake"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
if(NOT status EQUAL 0)
    fail("uninstalling failed (${status}):\n${output}")
endif()
foreach(file IN LISTS wanted)
    if(EXISTS "${file}")
        fail("left after uninstalling: ${file}")
    endif()
endforeach()
if(EXISTS "${PREFIX}/lib/omrivi")
    fail("the library folder is left after uninstalling")
endif()
if(EXISTS "${PREFIX}/share/doc/omrivi")
    fail("the documentation folder is left after uninstalling")
endif()
foreach(other "${hicolor}/48x48/apps/other.png" "${applications}/other.desktop")
    if(NOT EXISTS "${other}")
        fail("uninstalling removed another program's file: ${other}")
    endif()
endforeach()
if(GTK_UPDATE_ICON_CACHE)
    file_holds("${hicolor}/icon-theme.cache" omrivi listed)
    file_holds("${hicolor}/icon-theme.cache" other still)
    if(listed OR NOT still)
        fail("the icon cache was not refreshed after uninstalling")
    endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
