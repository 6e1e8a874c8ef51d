# The layering check: every source folder includes only what its targets link, and links only
# downward: platform <- core <- map <- widgets (and markers) <- the features <- app. Nothing in the product links
# tools/ or service/. The configure step writes what each target links to a manifest; the test
# "layering" reads it with check_layering.cmake against the #include lines of the sources.

# Layers by the first folder of a path; higher may use lower. tools/, service/, tests/ and bench/
# sit outside the product and may use any layer.
# The product's folders, lowest first; CMakeLists.txt finds the build's folders from this list too.
set(VURN_PRODUCT_FOLDERS platform core map widgets markers search route offline streetview voice taxi deals loginsdk
                         account openplatform share analytics app settings)
set(VURN_LAYER_platform 0)
set(VURN_LAYER_core 1)
set(VURN_LAYER_map 2)
set(VURN_LAYER_widgets 3)
set(VURN_LAYER_markers 3)
foreach(feature search route offline streetview voice taxi deals loginsdk account openplatform share analytics)
  set(VURN_LAYER_${feature} 4)
endforeach()
set(VURN_LAYER_app 5)
# The application's own pages (settings and the pages it opens) sit beside the shell.
set(VURN_LAYER_settings 5)

# Folders that must not reach a library, even through others: the engines never the UI toolkit,
# and core never the toolkit or EGL, so that a user of core alone links neither.
set(VURN_FORBIDDEN_platform_ui core core/base core/serialization map/engine map/render streetview/engine voice/VAD)
set(VURN_FORBIDDEN_platform_gl core core/base core/serialization)

# Writes, for every target made in `folders`, its folder and the targets it links.
function(vurn_write_layering_manifest manifest)
  set(text "")
  set(all_targets "")
  foreach(folder IN LISTS ARGN)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${folder}")
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
      elseif(type MATCHES "LIBRARY|EXECUTABLE")
        get_target_property(links ${target} LINK_LIBRARIES)
      else()
        continue()
      endif()
      if(NOT links)
        set(links "")
      endif()
      list(APPEND all_targets ${target})
      string(APPEND text "set(VURN_FOLDER_${target} \"${relative}\")\nset(VURN_LINKS_${target} \"${links}\")\n")
    endforeach()
  endforeach()
  string(APPEND text "set(VURN_TARGETS \"${all_targets}\")\n")
  string(APPEND text "set(VURN_FORBIDDEN_LIBRARIES platform_ui platform_gl)\n")
  foreach(library platform_ui platform_gl)
    string(APPEND text "set(VURN_FORBIDDEN_${library} \"${VURN_FORBIDDEN_${library}}\")\n")
  endforeach()
  foreach(layer IN LISTS VURN_PRODUCT_FOLDERS)
    string(APPEND text "set(VURN_LAYER_${layer} ${VURN_LAYER_${layer}})\n")
  endforeach()
  file(WRITE "${manifest}" "${text}")
endfunction()
