# What `cmake --install` lays out under the prefix, in Debian's layout (LIBDIR is the
# multiarch folder lib/<triplet>, lib/x86_64-linux-gnu on amd64, under every prefix), and
# the Debian package (`cpack`) each file goes to:
#   liborvoruntime2 (the library; the package's name follows the SONAME's number)
#     LIBDIR/libOrvoRuntime.so.2.0.0, .so.2 (its SONAME)
#   liborvoruntime-dev (what a host builds with)
#     LIBDIR/libOrvoRuntime.so                              the link a host links with
#     include/orvo/OrvoCore/*.hpp, include/orvo/Platform/*.hpp   the interface's headers
#     LIBDIR/cmake/OrvoRuntime/                             find_package(OrvoRuntime)
#     LIBDIR/pkgconfig/orvo-runtime.pc                      pkg-config orvo-runtime
#   orvo-runtime (what the apps need)
#     LIBDIR/orvo-runtime/OrvoDesktop.so                    the desktop module
#     LIBDIR/orvo/Orvo.app/                                 the host folder, laid out as the
#         Contents/Info.plist                               build's Orvo.app is: the stub and
#         Contents/Frameworks/libOrvoRuntime.dylib -> the library   the host stand-in are
#         Contents/Frameworks/orvo-runtime -> LIBDIR/orvo-runtime   files of it, the runtime
#         Contents/Resources/OrvoStub                       links to the installed one
#         Contents/MacOS/orvo
#     bin/orvo -> LIBDIR/orvo/Orvo.app/Contents/MacOS/orvo, share/man/man1/orvo.1.gz
#     lib/orvo/Orvo.app/Contents/...                        the host folder of 1.0.0, which
#                                                           apps it installed name: links
#   each package: share/doc/<package>/copyright and changelog.Debian.gz (cmake/debian/)
# Programs and libraries are stripped; their debug information goes beside each in
# .debug/<name>.debug (cmake/OrvoStrip.cmake), which the packages leave out.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  # What GNUInstallDirs gives for /usr on Debian, here for every prefix, so that the
  # packages and `cmake --install --prefix` lay out the same tree. A LIBDIR the user
  # gives (-DCMAKE_INSTALL_LIBDIR=...) is kept.
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVO_PACKAGE_LIBRARY liborvoruntime${PROJECT_VERSION_MAJOR})
set(ORVO_PACKAGE_DEVELOPMENT liborvoruntime-dev)
set(ORVO_PACKAGE_APPS orvo-runtime)
# The Debian revision. 2.0.0-1 follows the packages 1.0.0-1 (liborvoruntime1, whose
# layouts were not those of 1.0.0 under the same SONAME) and the single package
# orvo-runtime 1.0.0 before them.
set(ORVO_PACKAGE_REVISION 1)
set(ORVO_PACKAGE_VERSION ${PROJECT_VERSION}-${ORVO_PACKAGE_REVISION})
# The single package orvo-runtime of 1.0.0 held every file, the headers and the CMake
# package among them.
set(ORVO_PACKAGE_SINGLE_BEFORE 1.0.0-1)

# The interface's exported functions carry nlohmann-json's ABI in their names
# (nlohmann::json_abi_v3_11_2::…): a host must compile with exactly the version found here.
set(ORVO_JSON_VERSION ${nlohmann_json_VERSION})
if(NOT ORVO_JSON_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "nlohmann-json's version '${ORVO_JSON_VERSION}' is not major.minor.patch")
endif()
math(EXPR json_next_patch "${CMAKE_MATCH_3} + 1")
set(ORVO_JSON_NEXT_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${json_next_patch})

set(package_dir ${PROJECT_BINARY_DIR}/package)

# ---------------------------------------------------------------- the library
set_target_properties(OrvoRuntimeLibrary PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME OrvoRuntime)
target_include_directories(OrvoRuntimeLibrary INTERFACE
  $<BUILD_INTERFACE:${ORVO_INTERFACE_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvo>)
target_link_libraries(OrvoRuntimeLibrary INTERFACE nlohmann_json::nlohmann_json)
target_compile_features(OrvoRuntimeLibrary INTERFACE cxx_std_20)

install(TARGETS OrvoRuntimeLibrary EXPORT OrvoRuntimeTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)

# ---------------------------------------------------------------- what a host builds with
install(DIRECTORY ${ORVO_INTERFACE_INCLUDE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvo
  COMPONENT development)
set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/OrvoRuntime)
install(EXPORT OrvoRuntimeTargets NAMESPACE OrvoRuntime:: DESTINATION ${cmake_dir}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvoRuntimeConfig.cmake.in
  ${package_dir}/OrvoRuntimeConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${package_dir}/OrvoRuntimeConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${package_dir}/OrvoRuntimeConfig.cmake ${package_dir}/OrvoRuntimeConfigVersion.cmake
  DESTINATION ${cmake_dir} COMPONENT development)

# The pkg-config module names the prefix it is installed under (known only then), so its
# -L and -I are plain folders: /usr/lib/x86_64-linux-gnu, not a way there through "..".
set(ORVO_PC_PREFIX "@ORVO_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvo-runtime.pc.in ${package_dir}/orvo-runtime.pc.in @ONLY)
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(CODE "set(ORVO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${package_dir}/orvo-runtime.pc.in\"
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pc_dir}/orvo-runtime.pc\" @ONLY)
message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pc_dir}/orvo-runtime.pc\")"
  COMPONENT development)

# ---------------------------------------------------------------- what the apps need
if(TARGET OrvoDesktopModule)
  install(TARGETS OrvoDesktopModule LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvo-runtime
    COMPONENT apps)
endif()
# The host folder. Its links are relative, made here and installed as links.
set(host_dir ${CMAKE_INSTALL_LIBDIR}/orvo/Orvo.app)
set(links ${package_dir}/links)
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
  install(FILES ${ORVO_APP_DIR}/Contents/Info.plist DESTINATION ${host_dir}/Contents COMPONENT apps)
  install(FILES ${links}/Frameworks/libOrvoRuntime.dylib DESTINATION ${host_dir}/Contents/Frameworks
    COMPONENT apps)
  if(TARGET OrvoDesktopModule)
    install(FILES ${links}/Frameworks/orvo-runtime DESTINATION ${host_dir}/Contents/Frameworks
      COMPONENT apps)
  endif()
  install(TARGETS OrvoStub RUNTIME DESTINATION ${host_dir}/Contents/Resources COMPONENT apps)
endif()

# The host folder of orvo-runtime 1.0.0, lib/orvo/Orvo.app (LIBDIR was lib then): the
# bundles of the apps it installed name it (OrvoHostPath), and their stubs, copied into
# each bundle, look for no other folder on this system. It stays, as a folder of relative
# links to the host folder's files (the library and its module directly), all under the
# prefix and root's in the package: an old stub loads the installed library from there
# and nothing a user can write. Its folders stay real folders, as 1.0.0 made them, so the
# upgrade needs no maintainer script (dpkg turns no folder into a link by itself).
set(ORVO_OLD_HOST_DIR lib/orvo/Orvo.app)
if(TARGET OrvoApp AND NOT host_dir STREQUAL ORVO_OLD_HOST_DIR)
  set(old_links ${links}/old-host)
  function(orvo_old_host_link entry target)
    get_filename_component(folder ${entry} DIRECTORY)
    file(RELATIVE_PATH to_target /prefix/${ORVO_OLD_HOST_DIR}/${folder} /prefix/${target})
    file(MAKE_DIRECTORY ${old_links}/${folder})
    file(CREATE_LINK ${to_target} ${old_links}/${entry} SYMBOLIC)
    install(FILES ${old_links}/${entry} DESTINATION ${ORVO_OLD_HOST_DIR}/${folder} COMPONENT apps)
  endfunction()
  orvo_old_host_link(Contents/Info.plist ${host_dir}/Contents/Info.plist)
  orvo_old_host_link(Contents/Frameworks/libOrvoRuntime.dylib
    ${CMAKE_INSTALL_LIBDIR}/libOrvoRuntime.so.${PROJECT_VERSION_MAJOR})
  if(TARGET OrvoDesktopModule)
    orvo_old_host_link(Contents/Frameworks/orvo-runtime ${CMAKE_INSTALL_LIBDIR}/orvo-runtime)
  endif()
  orvo_old_host_link(Contents/Resources/OrvoStub ${host_dir}/Contents/Resources/OrvoStub)
  if(TARGET orvo)
    orvo_old_host_link(Contents/MacOS/orvo ${host_dir}/Contents/MacOS/orvo)
  endif()
endif()
# Manual pages are installed compressed, without a name or time in the gzip header.
function(orvo_gzip source output)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
if(TARGET orvo)
  install(TARGETS orvo RUNTIME DESTINATION ${host_dir}/Contents/MacOS COMPONENT apps)
  install(FILES ${links}/bin/orvo DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT apps)
  orvo_gzip(${PROJECT_SOURCE_DIR}/Sources/Host/orvo.1 ${package_dir}/orvo.1.gz)
  install(FILES ${package_dir}/orvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT apps)
endif()

# ---------------------------------------------------------------- each package's documents
# The copyright (machine-readable), the changelog and, where lintian is told why a warning
# does not apply, its overrides (cmake/debian/<package>.lintian-overrides).
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${package_dir}/changelog.Debian @ONLY)
orvo_gzip(${package_dir}/changelog.Debian ${package_dir}/changelog.Debian.gz)
foreach(component library development apps)
  string(TOUPPER ${component} upper)
  set(name ${ORVO_PACKAGE_${upper}})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${package_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
  set(overrides ${PROJECT_SOURCE_DIR}/cmake/debian/${name}.lintian-overrides)
  if(EXISTS ${overrides})
    install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      RENAME ${name} COMPONENT ${component})
  endif()
endforeach()

# ---------------------------------------------------------------- stripping
# Last: strip what each package installed above (cmake/OrvoStrip.cmake).
function(orvo_install_strip component files folders)
  install(CODE "set(OBJCOPY \"${CMAKE_OBJCOPY}\")
set(STRIP \"${CMAKE_STRIP}\")
set(FILES \"${files}\")
set(FOLDERS \"${folders}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/OrvoStrip.cmake\")" COMPONENT ${component})
endfunction()
orvo_install_strip(library ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:OrvoRuntimeLibrary> "")
set(stripped "")
if(TARGET OrvoApp)
  list(APPEND stripped ${host_dir}/Contents/Resources/$<TARGET_FILE_NAME:OrvoStub>)
endif()
if(TARGET orvo)
  list(APPEND stripped ${host_dir}/Contents/MacOS/$<TARGET_FILE_NAME:orvo>)
endif()
orvo_install_strip(apps "${stripped}" ${CMAKE_INSTALL_LIBDIR}/orvo-runtime)

# ---------------------------------------------------------------- the Debian packages
# `cpack` (in the build folder) makes the three packages in deb/ from the install under
# /usr, one component each. What dpkg-shlibdeps finds is each package's Depends (the
# library's is found by cmake/PackageLibraryDepends.cmake, so that CPack writes no
# maintainer scripts calling ldconfig: the library package has a trigger instead); what
# the library loads on first use (libcurl for fetches, libcrypto for digests) and the
# JSON headers the interface needs are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development apps)
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR Nimbrel)
set(CPACK_PACKAGE_CONTACT "Orvo developers <orvo@nimbrel.io>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged with DESTDIR under the real prefix, so what is written at install time (the
# pkg-config module) names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVO_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE orvo)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(same_library "${ORVO_PACKAGE_LIBRARY} (= ${ORVO_PACKAGE_VERSION})")
# The single package of before held the headers and /usr/bin/orvo.
set(before "orvo-runtime (<< ${ORVO_PACKAGE_SINGLE_BEFORE})")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${ORVO_PACKAGE_LIBRARY})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
# Besides what dpkg-shlibdeps finds (added by cmake/PackageLibraryDepends.cmake): libcrypto,
# for the digests the core's components compute. libcurl serves only the runtime's fetches
# (an app's refresh, `orvo install`), which run only with the apps' package, and that
# depends on it; a host of the core never loads it, so it is only suggested here: as a
# recommendation it brought 21 of the 27 packages a host's install pulled in.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libssl3")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SUGGESTS "libcurl4")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/shlibs.in ${package_dir}/library/shlibs @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${package_dir}/library/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${package_dir}/library/shlibs ${package_dir}/library/triggers)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Orvo core library and web-app runtime
The shared library libOrvoRuntime of the Orvo launcher: web-app records,
the registry, catalog and stub bundles, search and ranking, extensions and
the other core components a host calls, and the runtime of one installed
web app.
.
The desktop platform (GTK 4 and WebKitGTK) is not part of it: it is in the
package ${ORVO_PACKAGE_APPS}, so a host that only calls the core needs no toolkit.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ORVO_PACKAGE_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${same_library}, nlohmann-json3-dev (>= ${ORVO_JSON_VERSION}), nlohmann-json3-dev (<< ${ORVO_JSON_NEXT_VERSION}~)")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_BREAKS ${before})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_REPLACES ${before})
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Orvo core library and web-app runtime - development files
The headers of the interface of libOrvoRuntime (C++20), the link to the
library, its CMake package (find_package(OrvoRuntime)) and its pkg-config
module (orvo-runtime).
.
The interface is written with nlohmann-json's values and its functions carry
that library's ABI, so the package needs exactly the nlohmann-json
${ORVO_JSON_VERSION} the library was built with.")

set(CPACK_DEBIAN_APPS_PACKAGE_NAME ${ORVO_PACKAGE_APPS})
set(CPACK_DEBIAN_APPS_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_APPS_PACKAGE_SHLIBDEPS ON)
# `orvo install` fetches the site with libcurl, loaded on first use.
set(CPACK_DEBIAN_APPS_PACKAGE_DEPENDS "${same_library}, libcurl4")
set(CPACK_DEBIAN_APPS_DESCRIPTION "Orvo web-app runtime - desktop platform and launcher stand-in
What installed Orvo web apps run with: the desktop module of the runtime
(GTK 4 windows and WebKitGTK web views, notifications, badge, status item and
global hot keys on the session bus and the X display), the stub every app's
bundle starts, and the host folder they find it in.
.
It also holds orvo, a small stand-in for the launcher application that
installs web sites and packaged web apps, lists, opens and removes them.")

# Run by cpack on the staged install before it is packed: the separate debug information
# stays out of the packages, and the library's Depends are found.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageWithoutDebugInfo.cmake
  ${PROJECT_SOURCE_DIR}/cmake/PackageLibraryDepends.cmake)
# Run on the packages made: Installed-Size counts links as links, not as their targets.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageInstalledSize.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)
include(CPack)
