# Run by CPack on the staged package: drops the .comment section (the compiler's version
# strings) from every program, as Debian's own packaging does.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f ${staged})
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_KIT_OBJCOPY}" --remove-section=.comment "${f}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "objcopy could not drop .comment from ${f}")
    endif()
  endif()
endforeach()
