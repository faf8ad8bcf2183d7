# Run by cpack on the staged install before it is packed: drops the .debug folders of
# separate debug information (cmake/OrvoStrip.cmake), which the package does not carry.
cmake_policy(SET CMP0009 NEW)  # globs list links, never follow them
file(GLOB_RECURSE debug_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.debug")
foreach(file IN LISTS debug_files)
  get_filename_component(folder "${file}" DIRECTORY)
  get_filename_component(folder_name "${folder}" NAME)
  if(folder_name STREQUAL ".debug")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
