# Runs veridan-cli --man and keeps its output as the manual page, plus the
# compressed copy that is installed (Debian installs manual pages gzipped; -n
# keeps the name and time out of it, so that the package builds the same twice).
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${PROGRAM} --man OUTPUT_FILE ${OUTPUT}.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "veridan-cli --man failed: ${status}")
endif()
execute_process(COMMAND gzip -9 -n -c ${OUTPUT}.new OUTPUT_FILE ${OUTPUT}.gz.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.new ${OUTPUT}.gz.new)
  message(FATAL_ERROR "gzip of the manual page failed: ${status}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
file(RENAME ${OUTPUT}.gz.new ${OUTPUT}.gz)
