# Preset banks made at build time from their readable sources (Resources/Presets/*.txt).
#
#   qor_compile_preset_bank(<outvar> bank|list <source.txt> <output>)
#     Runs qorbank on the source; <outvar> receives the output's absolute path, to be embedded
#     with qor_embed_files (cmake/QorDescriptions.cmake), e.g.
#       qor_compile_preset_bank(QOR_FACTORY_BANK bank ${QOR_ROOT}/Resources/Presets/FactoryROM.txt
#                               Presets/FactoryROM.cbf)
#       qor_embed_files(... FactoryROM.cbf ${QOR_FACTORY_BANK})
#
# The native tree builds qorbank (Tools/PresetBankCompiler); a cross build takes it from
# QOR_HOST_TOOLS_DIR/PresetBankCompiler/qorbank.
include_guard(GLOBAL)

function(qor_compile_preset_bank outvar kind source output)
  if(NOT CMAKE_CROSSCOMPILING)
    set(tool "$<TARGET_FILE:qorbank>")
    set(toolDepends qorbank)
  else()
    if(NOT QOR_HOST_TOOLS_DIR)
      message(FATAL_ERROR "A cross build runs the preset bank compiler of a native build: build the "
                          "native tree first and pass -DQOR_HOST_TOOLS_DIR=<native build>/Tools.")
    endif()
    set(tool "${QOR_HOST_TOOLS_DIR}/PresetBankCompiler/qorbank")
    set(toolDepends "${tool}")
  endif()
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(outputDir "${output}" DIRECTORY)
  file(RELATIVE_PATH shown "${QOR_ROOT}" "${source}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${outputDir}"
    COMMAND "${tool}" ${kind} "${source}" "${output}"
    DEPENDS "${source}" ${toolDepends}
    COMMENT "Compiling preset bank ${shown}"
    VERBATIM)
  set(${outvar} "${output}" PARENT_SCOPE)
endfunction()
