# Run by `cmake --install` after everything is in place: each program and library
# installed is stripped, and its debug information kept beside it in a file of its own,
# where debuggers look for it (<folder>/.debug/<name>.debug, named by a debug link).
#   OBJCOPY, STRIP; FILES: installed files, relative to the prefix; FOLDERS: installed
#   folders (relative) whose ELF files are stripped too (the runtime's modules).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(files "")
foreach(file IN LISTS FILES)
  list(APPEND files "${root}/${file}")
endforeach()
foreach(folder IN LISTS FOLDERS)
  file(GLOB found LIST_DIRECTORIES false "${root}/${folder}/*")
  list(APPEND files ${found})
endforeach()
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}" OR IS_DIRECTORY "${file}" OR NOT EXISTS "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  get_filename_component(name "${file}" NAME)
  set(debug "${folder}/.debug/${name}.debug")
  file(MAKE_DIRECTORY "${folder}/.debug")
  file(REMOVE "${debug}")
  execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${file}" "${debug}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${STRIP}" --strip-unneeded --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
  # The link names the file only; the debugger finds it in .debug beside the program.
  execute_process(COMMAND "${OBJCOPY}" "--add-gnu-debuglink=${debug}" "${file}"
                  WORKING_DIRECTORY "${folder}" COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "Stripped: ${file} (debug information in .debug/${name}.debug)")
endforeach()
