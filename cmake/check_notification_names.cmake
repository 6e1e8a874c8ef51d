# Included by check_layering.cmake: every notification name and settings key that crosses files is
# spelled once.
# Reads `product_sources` (the product's files, absolute) and appends to `faults`.
#
# A notification name is a text constant whose identifier or value says "Notification" (or one
# of the product's misspellings of it), a constant passed as the name to the notification
# centre, or a literal passed so. A settings key is a text constant whose value starts with
# "KKey" (the product's prefix of its keys), or a constant or literal passed as the key to a typed
# read or write of the user defaults or to `removeObject` (`boolForKey`, `setInteger`, …; the
# untyped `objectForKey` and `setObject` have namesakes elsewhere and do not count). The rules
# (docs/conventions.md, "Layers"), for both:
# - a name is declared once, as a constant in a header (the header of the lowest folder that
#   posts, observes, reads or writes it), never as a second constant elsewhere;
# - no file but its header spells a declared name as a literal: the others name the constant;
# - a name no header declares is spelled in one file only.
# Comments may name a notification in quotes; the check reads code only.

set(notification_call_regex "(post|Post|addObserver|AddObserver|addMainThreadObserver|removeObserver|RemoveObserver)[ \t\r\n]*\\([ \t\r\n]*(this[ \t\r\n]*,[ \t\r\n]*)?[A-Za-z_:\"][A-Za-z0-9_:]*\"?")
set(notification_declaration_regex "constexpr[ \t]+(std::string_view|const[ \t]+char[ \t]*\\*|char[ \t]+const[ \t]*\\*)[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*=[ \t\r\n]*\"[A-Za-z_][A-Za-z0-9_]*\"")
set(notification_word_regex "Notification|Noitification|Noitfication")
set(settings_key_call_regex "(removeObject|boolForKey|integerForKey|doubleForKey|floatForKey|stringForKey|dataForKey|dateForKey|arrayForKey|dictionaryForKey|setBool|setInteger|setDouble|setFloat)[ \t\r\n]*\\([ \t\r\n]*[A-Za-z_:\"][A-Za-z0-9_:]*\"?[ \t\r\n]*[,)]")
set(settings_key_value_regex "^KKey")

# A source's lines with comments taken out: whole comment lines dropped, a trailing comment cut
# where the quotes before it are balanced.
function(notification_code_lines out source)
  file(STRINGS "${source}" raw)
  set(code "")
  foreach(line IN LISTS raw)
    if(line MATCHES "^[ \t]*(//|/\\*|\\*)")
      continue()
    endif()
    string(REGEX REPLACE "^([^\"]*(\"[^\"]*\"[^\"]*)*)//.*$" "\\1" line "${line}")
    list(APPEND code "${line}")
  endforeach()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

# How many files a list names, each once, and the files as a text.
function(notification_files count_out places_out)
  set(files ${ARGN})
  list(REMOVE_DUPLICATES files)
  list(LENGTH files count)
  string(REPLACE ";" ", " places "${files}")
  set(${count_out} ${count} PARENT_SCOPE)
  set(${places_out} "${places}" PARENT_SCOPE)
endfunction()

# Pass 1: the names, and where each is declared.
set(notification_names "")
set(notification_call_idents "")
set(settings_key_call_idents "")
set(notification_constants "")  # "identifier=value=file" for every text constant
foreach(source IN LISTS product_sources)
  file(READ "${source}" content)
  string(REGEX MATCHALL "${notification_call_regex}" calls "${content}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^.*\\([ \t\r\n]*(this[ \t\r\n]*,[ \t\r\n]*)?" "" argument "${call}")
    if(argument MATCHES "^\"([A-Za-z_][A-Za-z0-9_]*)\"$")
      list(APPEND notification_names "${CMAKE_MATCH_1}")
    else()
      string(REGEX REPLACE "^.*::" "" argument "${argument}")
      list(APPEND notification_call_idents "${argument}")
    endif()
  endforeach()
  string(REGEX MATCHALL "${settings_key_call_regex}" key_calls "${content}")
  foreach(call IN LISTS key_calls)
    string(REGEX REPLACE "^[A-Za-z]*[ \t\r\n]*\\([ \t\r\n]*" "" argument "${call}")
    string(REGEX REPLACE "[ \t\r\n]*[,)]$" "" argument "${argument}")
    if(argument MATCHES "^\"([A-Za-z_][A-Za-z0-9_]*)\"$")
      list(APPEND notification_names "${CMAKE_MATCH_1}")
      set(name_kind_${CMAKE_MATCH_1} "settings key")
    else()
      string(REGEX REPLACE "^.*::" "" argument "${argument}")
      list(APPEND settings_key_call_idents "${argument}")
    endif()
  endforeach()
  string(REGEX MATCHALL "${notification_declaration_regex}" declarations "${content}")
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^.*[ \t*]([A-Za-z_][A-Za-z0-9_]*)[ \t\r\n]*=[ \t\r\n]*\"([A-Za-z_][A-Za-z0-9_]*)\"$" "\\1=\\2" pair "${declaration}")
    list(APPEND notification_constants "${pair}=${relative}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES notification_call_idents)
list(REMOVE_DUPLICATES settings_key_call_idents)

foreach(constant IN LISTS notification_constants)
  string(REPLACE "=" ";" parts "${constant}")
  list(GET parts 0 identifier)
  list(GET parts 1 value)
  list(GET parts 2 relative)
  if(identifier MATCHES "${notification_word_regex}" OR value MATCHES "${notification_word_regex}"
     OR identifier IN_LIST notification_call_idents)
    list(APPEND notification_names "${value}")
    list(APPEND notification_declared_in_${value} "${relative}")
  elseif(value MATCHES "${settings_key_value_regex}" OR identifier IN_LIST settings_key_call_idents)
    list(APPEND notification_names "${value}")
    list(APPEND notification_declared_in_${value} "${relative}")
    set(name_kind_${value} "settings key")
  endif()
endforeach()
list(REMOVE_DUPLICATES notification_names)
foreach(name IN LISTS notification_names)
  if(NOT DEFINED name_kind_${name})
    set(name_kind_${name} "notification")
  endif()
endforeach()

# A declared name's header: the one header that declares it; more than one declaration is a fault.
foreach(name IN LISTS notification_names)
  set(notification_header_${name} "")
  if(NOT DEFINED notification_declared_in_${name})
    continue()
  endif()
  notification_files(count places ${notification_declared_in_${name}})
  if(count GREATER 1)
    list(APPEND faults "${name_kind_${name}} \"${name}\" is declared in ${count} files (${places}): declare it once")
    set(notification_reported_${name} TRUE)
  elseif(places MATCHES "\\.(hpp|h)$")
    set(notification_header_${name} "${places}")
  endif()
endforeach()

# Pass 2: where each name is spelled as a literal in code.
foreach(source IN LISTS product_sources)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
  notification_code_lines(lines "${source}")
  set(spelled "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "\"[A-Za-z_][A-Za-z0-9_]*\"" literals "${line}")
    # A settings key without the product's prefix may be an everyday word ("uin") that a wire
    # field shares: it counts only where a line declares a constant or reads or writes a key.
    set(key_line FALSE)
    if(line MATCHES "${notification_declaration_regex}" OR line MATCHES "${settings_key_call_regex}")
      set(key_line TRUE)
    endif()
    foreach(literal IN LISTS literals)
      string(REPLACE "\"" "" name "${literal}")
      if(name IN_LIST notification_names)
        if(name_kind_${name} STREQUAL "settings key" AND NOT name MATCHES "${settings_key_value_regex}" AND NOT key_line)
          continue()
        endif()
        list(APPEND spelled "${name}")
      endif()
    endforeach()
  endforeach()
  foreach(name IN LISTS spelled)
    if(NOT notification_header_${name} STREQUAL "")
      # The header's own declaration is the one spelling allowed.
      if(relative STREQUAL notification_header_${name} AND NOT notification_seen_${name})
        set(notification_seen_${name} TRUE)
        continue()
      endif()
      list(APPEND faults "${relative} spells \"${name}\", declared in ${notification_header_${name}}: use its constant")
    else()
      list(APPEND notification_spelled_in_${name} "${relative}")
    endif()
  endforeach()
endforeach()

foreach(name IN LISTS notification_names)
  if(NOT DEFINED notification_spelled_in_${name} OR notification_reported_${name})
    continue()
  endif()
  notification_files(count places ${notification_spelled_in_${name}})
  if(count GREATER 1)
    list(APPEND faults "${name_kind_${name}} \"${name}\" is spelled in ${count} files (${places}): declare it once in a header")
  endif()
endforeach()
