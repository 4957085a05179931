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
