# Runs the layering check on the fixture tree and expects it to fail with exactly these faults.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${FIXTURE}/manifest.cmake -DSOURCE_DIR=${FIXTURE} -P ${CHECKER}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${output}")
endif()
set(expected
    "layering: core (core, layer 1) links offline (layer 4), a higher layer"
    "layering: share_sdk (share/sdk, layer 3) links offline (layer 4), a higher layer"
    "layering: offline (offline, layer 4) links share_picker (layer 5), a higher layer"
    "layering: core/pool.cpp includes \"offline/meter.hpp\" from a higher layer (4)"
    "layering: app (app) links tools_draw, which is outside the product"
    "layering: map/view/text.hpp includes \"core/pool.hpp\" but map/view does not link core"
    "layering: map/render reaches platform_ui, which it must not link"
    "layering: map/view/backend/impl.hpp includes \"offline/meter.hpp\" but map/view does not link offline"
    "layering: notification \"MeterResetNotification\" is declared in 2 files (offline/meter.hpp, map/view/text.hpp): declare it once"
    "layering: core/pool.cpp spells \"OfflineMeterDidChangeNotification\", declared in offline/meter.hpp: use its constant"
    "layering: app/main.cpp spells \"MeterFull\", declared in offline/meter.hpp: use its constant"
    "layering: notification \"GVAppDidWakeUpNotification\" is spelled in 2 files (offline/meter.cpp, app/main.cpp): declare it once in a header"
    "layering: settings key \"KKeyMeterLimit\" is declared in 2 files (offline/meter.hpp, map/view/text.hpp): declare it once"
    "layering: app/main.cpp spells \"MeterUnit\", declared in offline/meter.hpp: use its constant"
    "layering: settings key \"ShowMeter\" is spelled in 2 files (offline/meter.cpp, app/main.cpp): declare it once in a header"
    "layering: 15 fault(s)")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${line}\" in:\n${output}")
  endif()
endforeach()
