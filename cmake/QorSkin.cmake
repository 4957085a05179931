# The product's skin, rendered at build time from its readable sources in Gfx/ by skinc
# (Tools/SkinCompiler).
#
#   qor_compile_skin(<outvar>)
#     Defines the rendering step (run when a source, a font face or the tool changes) and sets
#     <outvar> to the embedding pairs for qor_embed_files: for each output its resource name
#     ("../../../Gfx/Imagesets/button.is", ...) and its file under <build>/Gfx. The outputs are
#     generated files of the calling folder: embed them there.
#
# The native tree builds skinc; a cross build takes it from QOR_HOST_TOOLS_DIR/SkinCompiler/skinc.
# Both keep rendered skins in <native build>/Tools/SkinCompiler/cache under a digest of the inputs,
# so the second tree of a build copies what the first rendered.
include_guard(GLOBAL)

set(QOR_GFX_DIR ${QOR_ROOT}/Gfx)
find_path(QOR_FONT_FACE_DIR DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH
          DOC "Folder of the DejaVu font faces the skin's fonts are rendered from")

function(qor_compile_skin outvar)
  if(NOT CMAKE_CROSSCOMPILING)
    set(tool "$<TARGET_FILE:skinc>")
    set(toolDepends skinc)
    set(cache "${CMAKE_BINARY_DIR}/Tools/SkinCompiler/cache")
  else()
    if(NOT QOR_HOST_TOOLS_DIR)
      message(FATAL_ERROR "A cross build runs the skin compiler of a native build: build the native tree "
                          "first and pass -DQOR_HOST_TOOLS_DIR=<native build>/Tools.")
    endif()
    set(tool "${QOR_HOST_TOOLS_DIR}/SkinCompiler/skinc")
    set(toolDepends "${tool}")
    set(cache "${QOR_HOST_TOOLS_DIR}/SkinCompiler/cache")
  endif()
  if(NOT QOR_FONT_FACE_DIR)
    message(FATAL_ERROR "The DejaVu font faces are missing (Debian: fonts-dejavu-core fonts-dejavu-extra).")
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${QOR_GFX_DIR}/*)
  set(outDir "${CMAKE_BINARY_DIR}/Gfx")
  set(relatives "")
  file(GLOB sets CONFIGURE_DEPENDS ${QOR_GFX_DIR}/Imagesets/*.txt)
  foreach(set ${sets})
    get_filename_component(stem "${set}" NAME_WE)
    list(APPEND relatives "Imagesets/${stem}.is")
  endforeach()
  file(STRINGS ${QOR_GFX_DIR}/Fonts/fonts.txt fontLines REGEX "^font ")
  foreach(line ${fontLines})
    string(REGEX REPLACE "^font +([^ ]+).*" "\\1" name "${line}")
    list(APPEND relatives "Fonts/${name}.fnt")
  endforeach()
  file(GLOB schemes CONFIGURE_DEPENDS ${QOR_GFX_DIR}/Palettes/*.txt)
  foreach(scheme ${schemes})
    get_filename_component(stem "${scheme}" NAME_WE)
    if(NOT stem STREQUAL "names")
      list(APPEND relatives "Palettes/${stem}.pal")
    endif()
  endforeach()
  list(APPEND relatives "Brushes/brushes.bs")

  set(outputs "")
  set(pairs "")
  foreach(relative ${relatives})
    list(APPEND outputs "${outDir}/${relative}")
    list(APPEND pairs "../../../Gfx/${relative}" "${outDir}/${relative}")
  endforeach()
  # The tool links librsvg and fontconfig, whose caches stay allocated at exit: no leak report.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
            "${tool}" "${QOR_GFX_DIR}" "${outDir}" "${QOR_FONT_FACE_DIR}" "${cache}"
    DEPENDS ${sources} ${toolDepends}
    COMMENT "Rendering the skin from Gfx/"
    VERBATIM)
  set(${outvar} ${pairs} PARENT_SCOPE)
endfunction()
