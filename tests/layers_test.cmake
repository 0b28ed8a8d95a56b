# Runs the layer check on a small tree with four faults and two allowed files: the check must
# fail and name exactly the four faults.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
    RESULT_VARIABLE status ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "the check passed a tree that breaks the rule")
endif()
foreach(expected "records/upward.cpp: records must not include model/"
        "model/qt.hpp: model must not use Qt (QObject)"
        "ui/drawing/gauge.cpp: ui/drawing must not include model/"
        "ui/icons/art.cpp: ui/icons keeps to itself, yet includes ui/drawing/")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "not reported: ${expected}\n${output}")
    endif()
endforeach()
foreach(unexpected "app/fine.cpp" "records/records.hpp" "l10n/" "ui/card.cpp"
        "must not include ui/" "includes ui/icons/" "QSvgRenderer")
    string(FIND "${output}" "${unexpected}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "reported although allowed: ${unexpected}\n${output}")
    endif()
endforeach()
