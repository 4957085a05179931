# The layering rule: the core, the kernels, the audio side and the skin's data sets never include
# the editor (Sources/UI). Run as a script:
#   cmake -DQOR_LAYER_ROOT=<checkout> -P QorCheckLayers.cmake
# It reads every source below Sources/Core, Kernels, Sources/Audio and Sources/Other of that
# checkout and fails, naming each file and line, where one includes a "UI/..." header.
if(NOT QOR_LAYER_ROOT)
  message(FATAL_ERROR "QorCheckLayers.cmake: QOR_LAYER_ROOT is not set")
endif()
set(offences)
foreach(folder Sources/Core Kernels Sources/Audio Sources/Other)
  file(GLOB_RECURSE sources ${QOR_LAYER_ROOT}/${folder}/*.h ${QOR_LAYER_ROOT}/${folder}/*.hpp
       ${QOR_LAYER_ROOT}/${folder}/*.inl ${QOR_LAYER_ROOT}/${folder}/*.c ${QOR_LAYER_ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]UI/")
    if(NOT lines)
      continue()
    endif()
    # The line numbers: split the text at its line ends, with the characters that mean something in
    # a CMake list (semicolons, brackets) set aside first.
    file(READ ${source} text)
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REPLACE "\\" "/" text "${text}")
    string(REPLACE "\n" ";" all_lines "${text}")
    file(RELATIVE_PATH relative ${QOR_LAYER_ROOT} ${source})
    set(number 0)
    foreach(line IN LISTS all_lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](UI/[^\">]*)")
        list(APPEND offences "  ${relative}:${number}: includes ${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Sources/Core, Kernels, Sources/Audio and Sources/Other must not include the editor "
                      "(Sources/UI):\n${text}")
endif()
