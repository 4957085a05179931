# The layering rule: the core, the kernels, the audio side and the skin's data sets never include
# the editor (Sources/UI). Run as a script:
#   cmake -DQOR_LAYER_ROOT=<checkout> -P QorCheckLayers.cmake
# It reads every source below Sources/Core, Kernels, Sources/Audio and Sources/Other of that
# checkout and fails, naming each file and line, where one includes a "UI/..." header.
if(NOT QOR_LAYER_ROOT)
  message(FATAL_ERROR "QorCheckLayers.cmake: QOR_LAYER_ROOT is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/QorSourceLines.cmake)

# qor_layer_offence(<result> <line>): the editor header the line includes, if any.
function(qor_layer_offence result line)
  if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](UI/[^\">]*)")
    set(${result} "includes ${CMAKE_MATCH_1}" PARENT_SCOPE)
  endif()
endfunction()

qor_source_offences(offences ROOT ${QOR_LAYER_ROOT} FOLDERS Sources/Core Kernels Sources/Audio Sources/Other
                    FILTER REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]UI/" CHECK qor_layer_offence)
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Sources/Core, Kernels, Sources/Audio and Sources/Other must not include the editor "
                      "(Sources/UI):\n${text}")
endif()
