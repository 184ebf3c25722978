# kvr_write_if_changed(PATH CONTENT): writes the file only when its content would change. A
# configure run (scripts/run configures every time) that makes the same text again leaves the
# file's time alone, so nothing built from it is made again.
function(kvr_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()
