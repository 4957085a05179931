# Helpers of the source checks run as scripts (QorCheckLayers.cmake, QorCheckLineWidth.cmake).

# qor_cpp_sources(<out> <root> <folder>...): every C and C++ source and header below the folders of
# the checkout at root.
function(qor_cpp_sources out root)
  set(sources)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found ${root}/${folder}/*.h ${root}/${folder}/*.hpp ${root}/${folder}/*.inl
         ${root}/${folder}/*.c ${root}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# qor_source_lines(<out> <file>): the file's lines as a CMake list, one item a line, so that an
# item's place is its line number. The characters that mean something in a list (semicolons,
# brackets, backslashes) are replaced one for one first, which keeps every line's width.
function(qor_source_lines out source)
  file(READ ${source} text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# qor_source_offences(<out> ROOT <root> FOLDERS <folder>... FILTER <option>... CHECK <function>):
# the offences against a rule in the C and C++ sources below the folders of the checkout at root,
# as a list of "  <file>:<line number>: <offence>" (the file relative to root), in file and line
# order. A source is looked at line by line only when file(STRINGS) with the FILTER options finds
# a string in it: the filter is a quick test that every source with an offence passes. The function
# CHECK is called as <function>(<result> <line>) on each line (with the characters of
# qor_source_lines replaced) and sets <result> in its caller to the offence's text, or leaves it
# empty. The sources are read as UTF-8: read as bytes, file(STRINGS) ends a string at every byte
# outside ASCII, and a long line of other scripts (or with one accented letter past the limit's
# bytes) would come as pieces shorter than a length filter's limit.
function(qor_source_offences out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT;CHECK" "FOLDERS;FILTER")
  qor_cpp_sources(sources ${arg_ROOT} ${arg_FOLDERS})
  set(offences)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} found ${arg_FILTER} ENCODING UTF-8)
    if(NOT found)
      continue()
    endif()
    qor_source_lines(lines ${source})
    file(RELATIVE_PATH relative ${arg_ROOT} ${source})
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      set(offence "")
      cmake_language(CALL ${arg_CHECK} offence "${line}")
      if(NOT offence STREQUAL "")
        list(APPEND offences "  ${relative}:${number}: ${offence}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${offences}" PARENT_SCOPE)
endfunction()
