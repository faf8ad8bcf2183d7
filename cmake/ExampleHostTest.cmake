# ExampleHost.Installed: the example host (Examples/host) built outside this build
# against `cmake --install` of it, through find_package and through pkg-config
# (Tests/ExampleHost/run.sh). It links and runs with this build's own compiler and
# sanitizer flags, since the library it installs was built with them.
set(host_flags "")
if(ORVO_SANITIZE)
  string(APPEND host_flags "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
endif()
# A host that calls only the core maps no toolkit library once the desktop platform is a
# module of its own; while it is part of the library, the host only reports what it maps.
set(expect_no_toolkit 0)
if(TARGET OrvoDesktopModule OR NOT TARGET OrvoDesktop)
  set(expect_no_toolkit 1)
endif()
add_test(NAME ExampleHost.Installed
  COMMAND bash ${PROJECT_SOURCE_DIR}/Tests/ExampleHost/run.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
          ${CMAKE_CXX_COMPILER} "${host_flags}" ${expect_no_toolkit})
set_tests_properties(ExampleHost.Installed PROPERTIES TIMEOUT 900 ENVIRONMENT "LC_ALL=C.UTF-8")
