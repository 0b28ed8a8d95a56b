# Fails when a library's folder includes a folder above its own layer, or when a folder that
# must stay free of Qt includes a Qt header. Run with -DSOURCE_DIR=<the src folder>.
#
# The layers, lowest first: records; platform; sources and l10n, side by side; model; ui; app.
# Within ui, the drawing recipes stand apart from everything but themselves and the records, and
# the artwork (icons) from everything but itself.
set(allowed_records records)
set(allowed_platform records platform)
set(allowed_sources records platform sources)
set(allowed_l10n records platform l10n)
set(allowed_model records platform sources l10n model)
set(allowed_ui records platform sources l10n model ui)
set(allowed_app records platform sources l10n model ui app)
set(qt_free records sources l10n model)
# The drawing recipes take plain values: they include nothing of the program but each other and
# the plain records (the robot's moods).
set(allowed_drawing records ui)
# The artwork is pictures compiled in and painted with Qt: it includes nothing of the program but
# its own folder (checked below, as the folders above name only the top one).
set(allowed_icons ui)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(violations "")
foreach(layer records platform sources l10n model ui app)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.hpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        set(allowed ${allowed_${layer}})
        set(shown_layer ${layer})
        if(shown MATCHES "^ui/drawing/")
            set(allowed ${allowed_drawing})
            set(shown_layer ui/drawing)
        elseif(shown MATCHES "^ui/icons/")
            set(allowed ${allowed_icons})
            set(shown_layer ui/icons)
        endif()
        foreach(line ${includes})
            if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
                list(FIND allowed "${CMAKE_MATCH_1}" found)
                if(found EQUAL -1)
                    list(APPEND violations "${shown}: ${shown_layer} must not include ${CMAKE_MATCH_1}/")
                endif()
            endif()
            if(shown_layer STREQUAL "ui/icons" AND line MATCHES "#[ \t]*include[ \t]*\"ui/([a-z_]+)/"
                    AND NOT CMAKE_MATCH_1 STREQUAL "icons")
                list(APPEND violations
                    "${shown}: ui/icons keeps to itself, yet includes ui/${CMAKE_MATCH_1}/")
            endif()
            list(FIND qt_free "${layer}" qt_free_layer)
            if(NOT qt_free_layer EQUAL -1 AND line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*)")
                list(APPEND violations "${shown}: ${layer} must not use Qt (${CMAKE_MATCH_1})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "The layer rule is broken:\n  ${text}")
endif()
