# What `cmake --install` lays out, under the prefix:
#   lib/libOrvoRuntime.so.1.0.0, .so.1 (its SONAME), .so   the library
#   lib/orvo-runtime/                                      its modules (the desktop platform)
#   include/orvo/OrvoCore/*.hpp, include/orvo/Platform/*.hpp   the interface's headers
#   lib/cmake/OrvoRuntime/                                 find_package(OrvoRuntime)
#   lib/pkgconfig/orvo-runtime.pc                          pkg-config orvo-runtime
#   lib/orvo/Orvo.app/                                     the host folder, laid out as the
#       Contents/Info.plist                                build's Orvo.app is: the stub and
#       Contents/Frameworks/libOrvoRuntime.dylib -> the library   the host stand-in are
#       Contents/Frameworks/orvo-runtime -> lib/orvo-runtime      files of it, the runtime
#       Contents/Resources/OrvoStub                        links to the installed one
#       Contents/MacOS/orvo
#   bin/orvo -> lib/orvo/Orvo.app/Contents/MacOS/orvo
# Programs and libraries are stripped; their debug information goes beside each in
# .debug/<name>.debug (cmake/OrvoStrip.cmake). `cpack` makes the Debian package of it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(OrvoRuntimeLibrary PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME OrvoRuntime)
target_include_directories(OrvoRuntimeLibrary INTERFACE
  $<BUILD_INTERFACE:${ORVO_INTERFACE_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvo>)
target_link_libraries(OrvoRuntimeLibrary INTERFACE nlohmann_json::nlohmann_json)
target_compile_features(OrvoRuntimeLibrary INTERFACE cxx_std_20)

install(TARGETS OrvoRuntimeLibrary EXPORT OrvoRuntimeTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${ORVO_INTERFACE_INCLUDE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvo)

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/OrvoRuntime)
install(EXPORT OrvoRuntimeTargets NAMESPACE OrvoRuntime:: DESTINATION ${cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvoRuntimeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/OrvoRuntimeConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/OrvoRuntimeConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/OrvoRuntimeConfig.cmake
  ${PROJECT_BINARY_DIR}/package/OrvoRuntimeConfigVersion.cmake DESTINATION ${cmake_dir})

# The pkg-config module finds the prefix from where it lies, so the tree can be moved.
file(RELATIVE_PATH ORVO_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ORVO_PC_PREFIX ${ORVO_PC_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvo-runtime.pc.in ${PROJECT_BINARY_DIR}/package/orvo-runtime.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/orvo-runtime.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The host folder. Its links are relative, made here and installed as links.
set(host_dir ${CMAKE_INSTALL_LIBDIR}/orvo/Orvo.app)
set(links ${PROJECT_BINARY_DIR}/package/links)
file(REMOVE_RECURSE ${links})
file(MAKE_DIRECTORY ${links}/Frameworks ${links}/bin)
file(RELATIVE_PATH to_libdir /prefix/${host_dir}/Contents/Frameworks /prefix/${CMAKE_INSTALL_LIBDIR})
string(REGEX REPLACE "/$" "" to_libdir ${to_libdir})
file(CREATE_LINK ${to_libdir}/libOrvoRuntime.so.${PROJECT_VERSION_MAJOR}
  ${links}/Frameworks/libOrvoRuntime.dylib SYMBOLIC)
file(CREATE_LINK ${to_libdir}/orvo-runtime ${links}/Frameworks/orvo-runtime SYMBOLIC)
file(RELATIVE_PATH to_host /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${host_dir}/Contents/MacOS/orvo)
file(CREATE_LINK ${to_host} ${links}/bin/orvo SYMBOLIC)

if(TARGET OrvoApp)
  install(FILES ${ORVO_APP_DIR}/Contents/Info.plist DESTINATION ${host_dir}/Contents)
  install(FILES ${links}/Frameworks/libOrvoRuntime.dylib DESTINATION ${host_dir}/Contents/Frameworks)
  if(TARGET OrvoDesktopModule)
    install(FILES ${links}/Frameworks/orvo-runtime DESTINATION ${host_dir}/Contents/Frameworks)
  endif()
  install(TARGETS OrvoStub RUNTIME DESTINATION ${host_dir}/Contents/Resources)
endif()
if(TARGET orvo)
  install(TARGETS orvo RUNTIME DESTINATION ${host_dir}/Contents/MacOS)
  install(FILES ${links}/bin/orvo DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Last: strip what was installed above, and the runtime's modules.
set(stripped ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:OrvoRuntimeLibrary>)
if(TARGET OrvoApp)
  list(APPEND stripped ${host_dir}/Contents/Resources/$<TARGET_FILE_NAME:OrvoStub>)
endif()
if(TARGET orvo)
  list(APPEND stripped ${host_dir}/Contents/MacOS/$<TARGET_FILE_NAME:orvo>)
endif()
install(CODE "set(OBJCOPY \"${CMAKE_OBJCOPY}\")
set(STRIP \"${CMAKE_STRIP}\")
set(FILES \"${stripped}\")
set(FOLDERS \"${CMAKE_INSTALL_LIBDIR}/orvo-runtime\")
include(\"${PROJECT_SOURCE_DIR}/cmake/OrvoStrip.cmake\")")

# ---------------------------------------------------------------- the Debian package
# `cpack` (in the build folder) makes orvo-runtime_<version>_<arch>.deb from the install
# under /usr. The libraries it links are found by dpkg-shlibdeps; those loaded on first
# use (libcurl, libcrypto) and the JSON headers the interface needs are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvo-runtime)
set(CPACK_PACKAGE_VENDOR Nimbrel)
set(CPACK_PACKAGE_CONTACT "Orvo developers <orvo@nimbrel.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvo native support: the core library, web-app runtime and stub")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libssl3, nlohmann-json3-dev (>= 3.10)")
# The separate debug information stays out of the package.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageWithoutDebugInfo.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)
include(CPack)
