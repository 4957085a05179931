# The width rule: no line of a C++ source below Sources, Tests, Tools, Benchmarks and Kernels is
# wider than 120 columns, .clang-format's limit (which clang-format keeps for code but not for
# comments: it does not reflow them). Run as a script:
#   cmake -DQOR_WIDTH_ROOT=<checkout> -P QorCheckLineWidth.cmake
# The sources are UTF-8, and a column is a character: a line's bytes less its UTF-8 continuation
# bytes. It fails naming each file, line and width over the limit.
if(NOT QOR_WIDTH_ROOT)
  message(FATAL_ERROR "QorCheckLineWidth.cmake: QOR_WIDTH_ROOT is not set")
endif()
set(limit 120)
math(EXPR first_too_wide "${limit} + 1")
string(ASCII 128 first_continuation)
string(ASCII 191 last_continuation)
include(${CMAKE_CURRENT_LIST_DIR}/QorSourceLines.cmake)
set(offences)
qor_cpp_sources(sources ${QOR_WIDTH_ROOT} Sources Tests Tools Benchmarks Kernels)
foreach(source IN LISTS sources)
  # Only a file with a line of more bytes than the limit can break it. Read as UTF-8: read as bytes,
  # file(STRINGS) ends a string at every byte outside ASCII, and a long line of other scripts (or
  # with one accented letter past the limit's bytes) would come as pieces shorter than the limit.
  file(STRINGS ${source} long_lines LENGTH_MINIMUM ${first_too_wide} ENCODING UTF-8)
  if(NOT long_lines)
    continue()
  endif()
  qor_source_lines(all_lines ${source})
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
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "C++ lines wider than ${limit} columns:\n${text}")
endif()
