# The headers of the library's interface: every core header, and the platform headers
# the core's interface is written in. They are copied to ${ORVO_INTERFACE_INCLUDE_DIR}
# (OrvoCore/..., Platform/...), which is what `cmake --install` puts under include/orvo.
#
# OrvoInterfaceCheck compiles each of them alone in a file of its own, against that
# folder only, through a plain -I as pkg-config gives it and with the warnings a strict
# host turns into errors: a header that needs another one included first, that includes a
# header a host does not get, or that warns, fails the build.
set(ORVO_PLATFORM_INTERFACE Export Date Error Geometry HotkeyService Json JsonBox PropertyList Url)
file(GLOB ORVO_CORE_INTERFACE_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Sources/OrvoCore/*.hpp)
set(ORVO_INTERFACE_HEADERS ${ORVO_CORE_INTERFACE_HEADERS})
foreach(name ${ORVO_PLATFORM_INTERFACE})
  list(APPEND ORVO_INTERFACE_HEADERS ${PROJECT_SOURCE_DIR}/Sources/Platform/${name}.hpp)
endforeach()

set(ORVO_INTERFACE_INCLUDE_DIR ${PROJECT_BINARY_DIR}/interface/include)
set(check_dir ${PROJECT_BINARY_DIR}/interface/check)
# A header that left the interface leaves the copy too.
file(REMOVE_RECURSE ${ORVO_INTERFACE_INCLUDE_DIR})
set(check_sources "")
foreach(header ${ORVO_INTERFACE_HEADERS})
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/Sources ${header})
  configure_file(${header} ${ORVO_INTERFACE_INCLUDE_DIR}/${relative} COPYONLY)
  string(REPLACE "/" "_" stem ${relative})
  string(REPLACE ".hpp" ".cpp" check ${stem})
  file(CONFIGURE OUTPUT ${check_dir}/${check} CONTENT "#include \"${relative}\"\n")
  list(APPEND check_sources ${check_dir}/${check})
endforeach()

add_library(OrvoInterfaceCheck OBJECT ${check_sources})
target_include_directories(OrvoInterfaceCheck PRIVATE ${ORVO_INTERFACE_INCLUDE_DIR})
target_link_libraries(OrvoInterfaceCheck PRIVATE nlohmann_json::nlohmann_json)
target_compile_options(OrvoInterfaceCheck PRIVATE -O0 -Wall -Wextra -Wunused-parameter -Wshadow -Werror)
