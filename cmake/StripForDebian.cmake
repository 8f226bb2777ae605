# Run by CPack on its staging tree before it makes the package: strips the
# programs as Debian's dh_strip does, which also drops the compiler's .comment
# and .note sections that a plain strip keeps.
file(GLOB zorvek_programs "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT zorvek_programs)
  message(FATAL_ERROR "No program to strip in ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")
endif()
foreach(program IN LISTS zorvek_programs)
  execute_process(COMMAND ${CPACK_ZORVEK_STRIP} --remove-section=.comment --remove-section=.note ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
