# The layering check: every source folder includes only what its targets link, and links only
# downward, by the layer table below. Nothing in the product links tools/ or service/. The
# configure step writes what each target links to a manifest; the test "layering" reads it with
# check_layering.cmake against the #include lines of the sources.

# The layer table: the one place that gives the order of the product's folders. A path's layer is
# that of its longest prefix listed here; higher may use lower and its own layer. tools/, service/,
# tests/ and bench/ sit outside the product and may use any layer. A type that two folders need
# lives in the lowest of the folders that need it, or the higher folder hands a small interface
# down (docs/conventions.md, "Layers").
set(VURN_LAYER_PREFIXES "")
macro(vurn_layer layer)
  foreach(prefix ${ARGN})
    set(VURN_LAYER_${prefix} ${layer})
    list(APPEND VURN_LAYER_PREFIXES ${prefix})
  endforeach()
endmacro()
vurn_layer(0 platform)
vurn_layer(1 core)
vurn_layer(2 map)
vurn_layer(3 widgets markers)
# The route's records (a route, its segments, the wordings of its lengths and times), which the
# favourites keep and the bus lines read as well as the route screens.
vurn_layer(4 route/model)
# SDK-like code: the sign-in and statistics SDKs and the open platform.
vurn_layer(5 loginsdk analytics openplatform)
# The share SDKs and the application's adapters over them (share/ itself: the SDK managers, the
# messaging-app sign-in record); they sit on the open platform's bridge.
vurn_layer(6 share)
vurn_layer(7 account)
# The share screens and the microblog client, which sign in through the account.
vurn_layer(8 share/composer share/microblog share/picker)
# The features: first the offline maps and place search, which the others search places with and
# read the offline data of; then route search, street view, voice, taxi and deals.
vurn_layer(9 offline search)
# The usage statistics, the update check and the splash adverts sit beside them: they read the
# offline data's versions, and the settings pages and the shell count through them.
vurn_layer(10 route streetview voice taxi deals stats)
# The application's own pages (settings and the pages it opens), below the shell: the shell plugs
# in what they need of it (its badge chains, its root navigation) at launch.
vurn_layer(11 settings)
# The shell. The launcher, app/launcher, is the composition root.
vurn_layer(12 app)
vurn_layer(13 app/launcher)

# The product's top folders, lowest first; CMakeLists.txt finds the build's folders from them.
set(VURN_PRODUCT_FOLDERS ${VURN_LAYER_PREFIXES})
list(FILTER VURN_PRODUCT_FOLDERS EXCLUDE REGEX "/")

# Upward links still allowed, each "from>to" by folder prefix, with why; to be removed. None is
# left: a circle is broken by moving the shared type down or by a seam the higher folder plugs in.
set(VURN_ALLOWED_UPWARD "")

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
  foreach(prefix IN LISTS VURN_LAYER_PREFIXES)
    string(APPEND text "set(VURN_LAYER_${prefix} ${VURN_LAYER_${prefix}})\n")
  endforeach()
  string(APPEND text "set(VURN_ALLOWED_UPWARD \"${VURN_ALLOWED_UPWARD}\")\n")
  file(WRITE "${manifest}" "${text}")
endfunction()
