# The layering rule: the core, the kernels, the audio side and the skin's data sets never include
# the editor (Sources/UI). Run as a script:
#   cmake -DQOR_LAYER_ROOT=<checkout> -P QorCheckLayers.cmake
# It reads every source below Sources/Core, Kernels, Sources/Audio and Sources/Other of that
# checkout and fails, naming each file and line, where one includes a "UI/..." header.
if(NOT QOR_LAYER_ROOT)
  message(FATAL_ERROR "QorCheckLayers.cmake: QOR_LAYER_ROOT is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/QorSourceLines.cmake)
set(offences)
qor_cpp_sources(sources ${QOR_LAYER_ROOT} Sources/Core Kernels Sources/Audio Sources/Other)
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]UI/")
  if(NOT lines)
    continue()
  endif()
  qor_source_lines(all_lines ${source})
  file(RELATIVE_PATH relative ${QOR_LAYER_ROOT} ${source})
  set(number 0)
  foreach(line IN LISTS all_lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](UI/[^\">]*)")
      list(APPEND offences "  ${relative}:${number}: includes ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Sources/Core, Kernels, Sources/Audio and Sources/Other must not include the editor "
                      "(Sources/UI):\n${text}")
endif()
