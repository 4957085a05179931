# Writes <content> to <path> only when the file does not already hold it, so that a generated source
# that did not change compiles nothing again (configure time and script mode alike).
function(qor_write_if_changed path content)
  set(previous "")
  if(EXISTS "${path}")
    file(READ "${path}" previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()
