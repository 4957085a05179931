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

# qor_width_offence(<result> <line>): the line's width when it is over the limit.
function(qor_width_offence result line)
  string(REGEX REPLACE "[${first_continuation}-${last_continuation}]" "" characters "${line}")
  string(LENGTH "${characters}" width)
  if(width GREATER limit)
    set(${result} "${width} columns" PARENT_SCOPE)
  endif()
endfunction()

# Only a file with a line of more bytes than the limit can break it.
qor_source_offences(offences ROOT ${QOR_WIDTH_ROOT} FOLDERS Sources Tests Tools Benchmarks Kernels
                    FILTER LENGTH_MINIMUM ${first_too_wide} CHECK qor_width_offence)
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "C++ lines wider than ${limit} columns:\n${text}")
endif()
