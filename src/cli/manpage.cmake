# Runs veridan-cli --man and keeps its output as the manual page.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${PROGRAM} --man OUTPUT_FILE ${OUTPUT}.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "veridan-cli --man failed: ${status}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
