# Unity builds (QOR_UNITY_BUILD, set by build.sh for the native, win64 and fuzz trees, which CI builds
# from nothing): the sources of one target and one folder are compiled a few at a time, each batch as one
# translation unit that includes them. Most of a source's compile time is the headers it includes
# (the standard library, the framework's own); a batch parses them once.
#
# CMake's own UNITY_BUILD is not used, for two reasons:
#   - its batch files include each source by its absolute path, so a clone in another folder makes
#     other batch files and misses the compiler cache; these include it relative to the source root;
#   - file-local names that several sources define alike (QOR_UNITY_FILE_LOCAL_NAMES below, such as
#     each source's kSourcePath) must stay apart: before each source the batch defines the name to
#     one of the source's own and undefines it after. A source that defines another file-local name
#     a source of its folder also defines breaks the unity build; add the name to the list. A
#     header never defines a name of the list (the configure checks it: the header is read once a
#     batch, under the first including source's name only).
# Sources with compile options or definitions of their own are batched only with sources that have
# the same ones. Generated sources, C sources and targets outside the source tree are left alone.
# The sources compile alike with and without it. In a batch a source also sees the headers the
# sources before it included, so one that does not include what it uses builds only there: the
# default tree (a plain configuration, which CI builds), the shipped module's tree (release) and the
# benchmarks' compile each source on its own, and such a source fails in them.
include(${CMAKE_CURRENT_LIST_DIR}/QorWriteIfChanged.cmake)

set(QOR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch (QOR_UNITY_BUILD)")
set(QOR_UNITY_FILE_LOCAL_NAMES
  # the sources' own
  kSourcePath kSource kTitle kErrorState toUtf8 kZeroWidthSpace kLineFeed kOsxsave kAvx kMinBankBytes
  Direction kDirections kTypeAttr kParamNameAttr kNameAttr kIsMultibandAttr kIsGroup0Attr
  kBaseConnectorAttr Design TypeFormula kTypeFormulas kFineDoubles kFineCount
  # the tests' own
  kBlock kPi kFs kGain kProductAttrs kMeterFrame kDelay kPhase startsWith ascii recordAddress CCapturingLog)
# The same for the sources of one folder only, where a header elsewhere uses the name: "folder=name,name".
set(QOR_UNITY_FOLDER_LOCAL_NAMES
  "Sources/Audio=passUpHere" "Sources/Audio/Processes=kBypassStateIdAttr"
  "Sources/Core=decimal,logAndDelete,zlibMessage" "Sources/UI/View=passUpView"
  "Tests/Audio=HostLog,CTestRegistry" "Tests/Audio/Modules=kRate" "Tests/Audio/Processes=ramp" "Tests/Core=wide"
  "Tests/Kernels/FFT=kTolerance,kTwoPi,Aligned" "Tests/Plugin=kLevelsPath"
  "Tests/UI/Window=kWmKeyDown,g_ticks,testTicks")

# A header that defines one of those names breaks a batch in which two sources include it: the
# header is read once, under the first source's name, and the second source's name is missing. Each
# configure looks at every header of the tree once and stops on such a definition (a declaration of
# the name with a type before it; a use in an expression does not count).
function(qor_unity_check_headers)
  get_property(checked GLOBAL PROPERTY QOR_UNITY_HEADERS_CHECKED)
  if(checked)
    return()
  endif()
  set_property(GLOBAL PROPERTY QOR_UNITY_HEADERS_CHECKED TRUE)
  file(GLOB_RECURSE headers RELATIVE "${QOR_ROOT}" "${QOR_ROOT}/*.h")
  list(FILTER headers EXCLUDE REGEX "^(build|\\.)")
  set(found)
  foreach(header IN LISTS headers)
    set(names ${QOR_UNITY_FILE_LOCAL_NAMES})
    foreach(entry IN LISTS QOR_UNITY_FOLDER_LOCAL_NAMES)
      if(entry MATCHES "^([^=]*)=(.*)$" AND header MATCHES "^${CMAKE_MATCH_1}/")
        string(REPLACE "," ";" folder_names "${CMAKE_MATCH_2}")
        list(APPEND names ${folder_names})
      endif()
    endforeach()
    list(JOIN names "|" alternatives)
    set(definition "(^|[^A-Za-z0-9_.>:])[A-Za-z_][A-Za-z0-9_:<>]*[*&]?[ \t*&]+(${alternatives})(\\[[^]]*\\])?[ \t]*(=|{|\\(|;|\\[)")
    file(STRINGS "${QOR_ROOT}/${header}" lines REGEX "${definition}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*//" OR line MATCHES "(return|else|case|throw|new|delete|goto)[ \t]+(${alternatives})[^A-Za-z0-9_]")
        continue()
      endif()
      string(STRIP "${line}" line)
      string(REPLACE ";" "" line "${line}")
      list(APPEND found "${header}: ${line}")
    endforeach()
  endforeach()
  if(found)
    list(JOIN found "\n  " found)
    message(FATAL_ERROR "A header defines a name that the unity build keeps apart per source "
                        "(QOR_UNITY_FILE_LOCAL_NAMES); give it a name of its own:\n  ${found}")
  endif()
endfunction()

# Applies the unity build to every target defined in <dir> and below.
function(qor_unity_build_directory dir)
  qor_unity_check_headers()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    qor_unity_build_target(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qor_unity_build_directory(${subdir})
  endforeach()
endfunction()

function(qor_unity_build_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(target_dir ${target} SOURCE_DIR)
  string(FIND "${target_dir}/" "${QOR_ROOT}/" at)
  if(NOT at EQUAL 0)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(kept)
  set(groups)
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}")
      set(path "${source}")
    else()
      set(path "${target_dir}/${source}")
    endif()
    set(mergeable FALSE)
    if(path MATCHES "\\.cpp$" AND NOT source MATCHES "\\$<")
      get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
      get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      file(RELATIVE_PATH relative "${QOR_ROOT}" "${path}")
      if(NOT generated AND NOT skip AND NOT relative MATCHES "^\\.\\.")
        set(mergeable TRUE)
      endif()
    endif()
    if(NOT mergeable)
      list(APPEND kept "${source}")
      continue()
    endif()
    # The group: the folder and the source's own compile properties.
    set(signature)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(NOT value)
        set(value "")
      endif()
      string(APPEND signature "${property}=${value};")
    endforeach()
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MD5 key "${folder}|${signature}")
    if(NOT key IN_LIST groups)
      list(APPEND groups ${key})
      set(group_${key}_sources)
      set(group_${key}_folder "${folder}")
      set(group_${key}_example "${path}")
    endif()
    list(APPEND group_${key}_sources "${relative}")
  endforeach()

  set(batches)
  set(index 0)
  foreach(key IN LISTS groups)
    set(group_sources ${group_${key}_sources})
    list(LENGTH group_sources count)
    if(count LESS 2)
      list(APPEND kept "${QOR_ROOT}/${group_sources}")
      continue()
    endif()
    # The file-local names kept apart: everyone's and the folder's own.
    set(names ${QOR_UNITY_FILE_LOCAL_NAMES})
    foreach(entry IN LISTS QOR_UNITY_FOLDER_LOCAL_NAMES)
      if(entry MATCHES "^${group_${key}_folder}=(.*)$")
        string(REPLACE "," ";" folder_names "${CMAKE_MATCH_1}")
        list(APPEND names ${folder_names})
      endif()
    endforeach()
    set(done 0)
    set(in_batch 0)
    foreach(relative IN LISTS group_sources)
      if(in_batch EQUAL 0)
        set(content "// Generated by cmake/QorUnity.cmake: a batch of ${target}'s sources.\n")
      endif()
      string(MAKE_C_IDENTIFIER "${relative}" tag)
      foreach(name IN LISTS names)
        string(APPEND content "#define ${name} ${name}_${tag}\n")
      endforeach()
      string(APPEND content "#include \"${relative}\"\n")
      foreach(name IN LISTS names)
        string(APPEND content "#undef ${name}\n")
      endforeach()
      math(EXPR in_batch "${in_batch} + 1")
      math(EXPR done "${done} + 1")
      if(in_batch EQUAL QOR_UNITY_BATCH_SIZE OR done EQUAL count)
        set(batch "${CMAKE_BINARY_DIR}/unity/${target}/batch_${index}.cpp")
        # Written only when it changes, so a configure run does not make the batch compile again.
        qor_write_if_changed("${batch}" "${content}")
        list(APPEND batches "${batch}")
        foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
          get_source_file_property(value "${group_${key}_example}" TARGET_DIRECTORY ${target} ${property})
          if(value)
            set_property(SOURCE "${batch}" TARGET_DIRECTORY ${target} PROPERTY ${property} "${value}")
          endif()
        endforeach()
        set(in_batch 0)
        math(EXPR index "${index} + 1")
      endif()
    endforeach()
  endforeach()
  if(batches)
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
    # The batches include their sources relative to the source root.
    target_include_directories(${target} PRIVATE ${QOR_ROOT})
    # GCC warns of a test fixture in an anonymous namespace used by a test class outside it when the
    # source is included rather than compiled: in a batch every source is.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
