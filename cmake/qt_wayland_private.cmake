# The private headers of Qt's Wayland client, laid out as Qt's own build installs them, for the
# layer-shell plugin. They come from Debian's source package of the installed qt6-wayland (see
# fetch_qtwayland_headers.sh); the protocol headers they include are generated here with Qt's
# own scanner, and the two configuration headers state the features Debian builds with.
# Sets OMRIVI_QT_WAYLAND_PRIVATE_INCLUDES, or leaves it empty with a message when the headers
# cannot be had (the panel then opens as an ordinary window on Wayland).

set(OMRIVI_QT_WAYLAND_PRIVATE_INCLUDES "")
set(_root ${CMAKE_BINARY_DIR}/qtwayland-private)
find_program(OMRIVI_QTWAYLANDSCANNER qtwaylandscanner PATHS /usr/lib/qt6/libexec NO_DEFAULT_PATH)
find_program(OMRIVI_WAYLAND_SCANNER wayland-scanner)
if(NOT OMRIVI_QTWAYLANDSCANNER OR NOT OMRIVI_WAYLAND_SCANNER)
    message(STATUS "Layer shell: qtwaylandscanner or wayland-scanner missing; not built")
    return()
endif()

execute_process(COMMAND dpkg-query -W -f=\${Version} libqt6waylandclient6
    OUTPUT_VARIABLE _wanted RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
    message(STATUS "Layer shell: libqt6waylandclient6 is not installed; not built")
    return()
endif()
set(_have "")
if(EXISTS ${_root}/version)
    file(STRINGS ${_root}/version _have)
endif()
if(NOT _have STREQUAL _wanted)
    message(STATUS "Layer shell: fetching the headers of qt6-wayland ${_wanted}")
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/cmake/fetch_qtwayland_headers.sh ${_root}
        RESULT_VARIABLE _rc TIMEOUT 300)
    if(NOT _rc EQUAL 0)
        message(WARNING "Layer shell: the headers of qt6-wayland ${_wanted} could not be "
            "fetched; the panel opens as an ordinary window on Wayland")
        return()
    endif()
endif()

set(_src ${_root}/tree/src/client)
set(_inc ${_root}/include)
set(_private ${_inc}/QtWaylandClient/private)
file(MAKE_DIRECTORY ${_private} ${_inc}/QtWaylandGlobal/private)
file(GLOB_RECURSE _headers ${_src}/*_p.h)
file(COPY ${_headers} DESTINATION ${_private})

set(_xml ${_root}/tree/src/3rdparty/protocol/wayland.xml)
if(NOT EXISTS ${_private}/qwayland-wayland.h)
    execute_process(COMMAND ${OMRIVI_WAYLAND_SCANNER} client-header ${_xml}
        ${_private}/wayland-wayland-client-protocol.h COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${OMRIVI_QTWAYLANDSCANNER} client-header ${_xml}
        OUTPUT_FILE ${_private}/qwayland-wayland.h COMMAND_ERROR_IS_FATAL ANY)
endif()

# Debian's qt6-wayland is built with every client feature that these headers test.
file(WRITE ${_private}/qtwaylandclient-config_p.h
    "#define QT_FEATURE_wayland_client_primary_selection 1\n"
    "#define QT_FEATURE_wayland_client_fullscreen_shell_v1 1\n"
    "#define QT_FEATURE_wayland_client_ivi_shell 1\n"
    "#define QT_FEATURE_wayland_client_wl_shell 1\n"
    "#define QT_FEATURE_wayland_client_xdg_shell 1\n"
    "#define QT_FEATURE_wayland_client_qt_shell 1\n"
    "#define QT_FEATURE_egl_extension_platform_wayland -1\n")
file(WRITE ${_inc}/QtWaylandGlobal/private/qtwaylandglobal-config_p.h
    "#define QT_FEATURE_wayland_client 1\n"
    "#define QT_FEATURE_wayland_server 1\n"
    "#define QT_FEATURE_wayland_egl 1\n"
    "#define QT_FEATURE_wayland_brcm -1\n"
    "#define QT_FEATURE_wayland_drm_egl_server_buffer 1\n"
    "#define QT_FEATURE_wayland_libhybris_egl_server_buffer -1\n"
    "#define QT_FEATURE_wayland_dmabuf_server_buffer 1\n"
    "#define QT_FEATURE_wayland_shm_emulation_server_buffer 1\n"
    "#define QT_FEATURE_wayland_vulkan_server_buffer 1\n"
    "#define QT_FEATURE_wayland_datadevice 1\n"
    "#define QT_FEATURE_wayland_text_input_v4_wip -1\n")
set(OMRIVI_QT_WAYLAND_PRIVATE_INCLUDES ${_inc})
