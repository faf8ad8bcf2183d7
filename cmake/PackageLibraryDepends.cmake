# Run by cpack on the staged install before it is packed: the library package's Depends are
# what dpkg-shlibdeps finds for the library, followed by those cmake/OrvoInstall.cmake names
# (libraries it loads on first use). CPack is not asked to run dpkg-shlibdeps for this
# package itself, since it then also writes maintainer scripts that call ldconfig, which
# the package's trigger does instead.
cmake_policy(SET CMP0009 NEW)  # globs list links, never follow them
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/library/*.so.*")
set(libraries "")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}")
    list(APPEND libraries "${file}")
  endif()
endforeach()
if(NOT libraries)
  message(FATAL_ERROR "The library package has no library in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/library")
endif()
# dpkg-shlibdeps reads the source package's control file, which need only be there.
set(work "${CPACK_TEMPORARY_INSTALL_DIRECTORY}.shlibdeps")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O ${libraries} WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE found ERROR_VARIABLE problems RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work}")
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${libraries} (status ${status}):\n${problems}")
endif()
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS}")
message(STATUS "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} depends on ${CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS}")
