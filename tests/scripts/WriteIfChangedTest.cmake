# A configure run that writes the same text again leaves the file (and its time) alone; other
# text is written. Run with cmake -DKVR_SOURCE_DIR=... -DWORK_DIR=... -P this file.
include(${KVR_SOURCE_DIR}/cmake/KvrWriteIfChanged.cmake)
set(path ${WORK_DIR}/write-if-changed.txt)
file(REMOVE ${path})
kvr_write_if_changed(${path} "one\ntwo\n")
# An old time: a write would replace it.
execute_process(COMMAND touch -d "2001-02-03 04:05:06" ${path} COMMAND_ERROR_IS_FATAL ANY)
kvr_write_if_changed(${path} "one\ntwo\n")
file(TIMESTAMP ${path} kept "%Y")
if(NOT kept STREQUAL "2001")
  message(FATAL_ERROR "the same text was written again (the file's year is now ${kept})")
endif()
kvr_write_if_changed(${path} "one\nthree\n")
file(READ ${path} text)
if(NOT text STREQUAL "one\nthree\n")
  message(FATAL_ERROR "changed text was not written: '${text}'")
endif()
file(REMOVE ${path})
