# Object descriptions and embedded files at build time.
#
#   qor_compile_description(<outvar> <source.xml> <output.bin>)
#     Compiles an XML description with qordc when the source, a file it includes or the tool changes
#     (qordc writes <output.bin>.d, the dependency file the build reads). A relative source
#     is taken from the current source folder, a relative output from the current build folder.
#     <outvar> receives the absolute output path. The output is a generated file of this folder:
#     use it here (as a DEPENDS or a source of a target here), as CMake asks of generated files.
#
#   qor_embed_files(<outvar-cpp> [TABLE <symbol>] <name1> <file1> [<name2> <file2> ...])
#     Generates a .cpp that holds the files' bytes and defines the table
#       const qor::EmbeddedResource <symbol>[]   (default symbol: qorEmbeddedResources)
#       const int <symbol>Count                  (entries before the end marker)
#     in namespace qor, laid out as Sources/Core/EmbeddedResource.h describes: one entry per file in
#     the order given, {data, name}, data being the int32 little-endian byte count followed by the
#     bytes, ended by an entry whose data is null. The .cpp is regenerated when a file changes.
#     <outvar-cpp> receives its path; add it to the sources of the program or module that embeds.
#     Files may be outputs of qor_compile_description in this folder; file paths may hold
#     generator expressions.
#
# The tool: the native tree builds qordc (Tools/DescriptionCompiler); a cross build cannot run what
# it builds and takes qordc from QOR_HOST_TOOLS_DIR/DescriptionCompiler/qordc, a native build's
# Tools folder (build.sh builds the native tree first and passes it).
include_guard(GLOBAL)

set(QOR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QorEmbedFiles.cmake CACHE INTERNAL "")

function(_qor_description_compiler outTool outDepends)
  if(NOT CMAKE_CROSSCOMPILING)
    set(${outTool} "$<TARGET_FILE:qordc>" PARENT_SCOPE)
    set(${outDepends} qordc PARENT_SCOPE)
    return()
  endif()
  if(NOT QOR_HOST_TOOLS_DIR)
    message(FATAL_ERROR "A cross build runs the description compiler of a native build: build the "
                        "native tree first and pass -DQOR_HOST_TOOLS_DIR=<native build>/Tools.")
  endif()
  set(tool "${QOR_HOST_TOOLS_DIR}/DescriptionCompiler/qordc")
  if(NOT EXISTS "${tool}")
    message(FATAL_ERROR "The description compiler is not at ${tool}: build the native tree first "
                        "(./build.sh does) or correct QOR_HOST_TOOLS_DIR.")
  endif()
  # A plain path, not an imported target: CMake would run an imported executable of a cross
  # build through the cross-compiling emulator.
  set(${outTool} "${tool}" PARENT_SCOPE)
  set(${outDepends} "${tool}" PARENT_SCOPE)
endfunction()

function(qor_compile_description outvar source output)
  _qor_description_compiler(tool toolDepends)
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(outputDir "${output}" DIRECTORY)
  file(RELATIVE_PATH shown "${QOR_ROOT}" "${source}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${outputDir}"
    COMMAND "${tool}" "${source}" "${output}" "${output}.d"
    DEPENDS "${source}" ${toolDepends}
    DEPFILE "${output}.d"
    COMMENT "Compiling object description ${shown}"
    VERBATIM)
  set(${outvar} "${output}" PARENT_SCOPE)
endfunction()

function(qor_embed_files outvar)
  set(args ${ARGN})
  set(table qorEmbeddedResources)
  list(LENGTH args argCount)
  if(argCount GREATER_EQUAL 2)
    list(GET args 0 first)
    if(first STREQUAL "TABLE")
      list(GET args 1 table)
      list(REMOVE_AT args 0 1)
    endif()
  endif()
  if(NOT table MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "qor_embed_files: '${table}' is no C++ identifier")
  endif()
  list(LENGTH args argCount)
  math(EXPR odd "${argCount} % 2")
  if(odd)
    message(FATAL_ERROR "qor_embed_files: names and files must come in pairs")
  endif()

  # The pairs go to the generator through a manifest, so that names may hold any character that a
  # C string can (but ';', which CMake splits lists at) and files may be generator expressions.
  set(manifest "")
  set(files "")
  set(index 0)
  while(args)
    list(GET args 0 name)
    list(GET args 1 file)
    list(REMOVE_AT args 0 1)
    if(name MATCHES "\\]==\\]" OR file MATCHES "\\]==\\]")
      message(FATAL_ERROR "qor_embed_files: ']==]' cannot stand in a name or a path")
    endif()
    if(NOT file MATCHES "^\\$<")
      get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    string(APPEND manifest "set(QOR_EMBED_NAME_${index} [==[${name}]==])\n"
                           "set(QOR_EMBED_FILE_${index} [==[${file}]==])\n")
    list(APPEND files "${file}")
    math(EXPR index "${index} + 1")
  endwhile()
  string(APPEND manifest "set(QOR_EMBED_COUNT ${index})\nset(QOR_EMBED_TABLE ${table})\n")

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(manifestFile "${dir}/${outvar}.manifest.cmake")
  set(cpp "${dir}/${outvar}.cpp")
  file(GENERATE OUTPUT "${manifestFile}" CONTENT "${manifest}")
  add_custom_command(
    OUTPUT "${cpp}"
    COMMAND "${CMAKE_COMMAND}" "-DQOR_EMBED_MANIFEST=${manifestFile}" "-DQOR_EMBED_OUTPUT=${cpp}"
            -P "${QOR_EMBED_SCRIPT}"
    DEPENDS ${files} "${manifestFile}" "${QOR_EMBED_SCRIPT}"
    COMMENT "Embedding ${index} file(s) as ${table}"
    VERBATIM)
  set(${outvar} "${cpp}" PARENT_SCOPE)
endfunction()
