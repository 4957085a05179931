# The width rule: no line of a C++ source below Sources, Tests, Tools, Benchmarks and Kernels is
# wider than 120 columns, .clang-format's limit (which clang-format keeps for code but not for
# comments: it does not reflow them). Run as a script:
#   cmake -DQOR_WIDTH_ROOT=<checkout> -P QorCheckLineWidth.cmake
# A column is a character: a line's bytes less its UTF-8 continuation bytes. It fails naming each
# file, line and width over the limit.
if(NOT QOR_WIDTH_ROOT)
  message(FATAL_ERROR "QorCheckLineWidth.cmake: QOR_WIDTH_ROOT is not set")
endif()
set(limit 120)
math(EXPR first_too_wide "${limit} + 1")
string(ASCII 128 first_continuation)
string(ASCII 191 last_continuation)
set(offences)
foreach(folder Sources Tests Tools Benchmarks Kernels)
  file(GLOB_RECURSE sources ${QOR_WIDTH_ROOT}/${folder}/*.h ${QOR_WIDTH_ROOT}/${folder}/*.hpp
       ${QOR_WIDTH_ROOT}/${folder}/*.inl ${QOR_WIDTH_ROOT}/${folder}/*.c ${QOR_WIDTH_ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    # Only a file with a line of more bytes than the limit can break it.
    file(STRINGS ${source} long_lines LENGTH_MINIMUM ${first_too_wide})
    if(NOT long_lines)
      continue()
    endif()
    # The line numbers: split the text at its line ends, with the characters that mean something in
    # a CMake list (semicolons, brackets, backslashes) replaced one for one first.
    file(READ ${source} text)
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REPLACE "\\" "/" text "${text}")
    string(REPLACE "\n" ";" all_lines "${text}")
    file(RELATIVE_PATH relative ${QOR_WIDTH_ROOT} ${source})
    set(number 0)
    foreach(line IN LISTS all_lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "[${first_continuation}-${last_continuation}]" "" characters "${line}")
      string(LENGTH "${characters}" width)
      if(width GREATER limit)
        list(APPEND offences "  ${relative}:${number}: ${width} columns")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "C++ lines wider than ${limit} columns:\n${text}")
endif()
