# The headers of the library's interface: every core header, the platform headers the
# core's interface is written in, and the headers written at configure time (below). They
# are copied to ${ORVO_INTERFACE_INCLUDE_DIR} (OrvoCore/..., Platform/...), which is what
# `cmake --install` puts under include/orvo.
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

# The headers written when the library is configured, from the .hpp.in beside them: the
# library's version (OrvoCore/Version.hpp) and the nlohmann-json it is built with
# (Platform/JsonAbi.hpp). The layers find them in ORVO_GENERATED_INCLUDE_DIR.
set(ORVO_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated/include)
set(ORVO_GENERATED_HEADERS OrvoCore/Version Platform/JsonAbi)

# nlohmann's namespace is named after its version and these settings, which a build may
# set in its compiler flags or through nlohmann's CMake package.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LIBRARIES nlohmann_json::nlohmann_json)
set(CMAKE_REQUIRED_QUIET ON)
set(abi_settings "")
foreach(setting JSON_DIAGNOSTICS JSON_USE_LEGACY_DISCARDED_VALUE_COMPARISON NLOHMANN_JSON_NAMESPACE_NO_VERSION
        JSON_DIAGNOSTIC_POSITIONS)
  check_cxx_source_compiles("#include <nlohmann/json_fwd.hpp>
#if !defined(${setting}) || !${setting}
#error off
#endif
int main() { return 0; }" ORVO_JSON_${setting}_SET)
  string(REGEX REPLACE "^(NLOHMANN_)?JSON_" "ORVO_JSON_" variable ${setting})
  if(ORVO_JSON_${setting}_SET)
    set(${variable} 1)
  else()
    set(${variable} 0)
  endif()
  if(setting STREQUAL "JSON_DIAGNOSTIC_POSITIONS" AND nlohmann_json_VERSION VERSION_LESS 3.12)
    set(${variable} 0)  # part of the namespace from nlohmann-json 3.12 on
  else()
    list(APPEND abi_settings "${setting}=${${variable}}")
  endif()
endforeach()
unset(CMAKE_REQUIRED_LIBRARIES)
unset(CMAKE_REQUIRED_QUIET)
set(ORVO_JSON_VERSION_MAJOR ${nlohmann_json_VERSION_MAJOR})
set(ORVO_JSON_VERSION_MINOR ${nlohmann_json_VERSION_MINOR})
set(ORVO_JSON_VERSION_PATCH ${nlohmann_json_VERSION_PATCH})
list(JOIN abi_settings ", " abi_settings)
set(ORVO_JSON_ABI "nlohmann-json ${nlohmann_json_VERSION} (${abi_settings})")
foreach(header ${ORVO_GENERATED_HEADERS})
  configure_file(${PROJECT_SOURCE_DIR}/Sources/${header}.hpp.in ${ORVO_GENERATED_INCLUDE_DIR}/${header}.hpp @ONLY)
  list(APPEND ORVO_INTERFACE_HEADERS ${ORVO_GENERATED_INCLUDE_DIR}/${header}.hpp)
endforeach()
target_include_directories(Platform PUBLIC ${ORVO_GENERATED_INCLUDE_DIR})

set(ORVO_INTERFACE_INCLUDE_DIR ${PROJECT_BINARY_DIR}/interface/include)
set(check_dir ${PROJECT_BINARY_DIR}/interface/check)
# A header that left the interface leaves the copy too.
file(REMOVE_RECURSE ${ORVO_INTERFACE_INCLUDE_DIR})
set(check_sources "")
foreach(header ${ORVO_INTERFACE_HEADERS})
  if(header MATCHES "^${ORVO_GENERATED_INCLUDE_DIR}/")
    file(RELATIVE_PATH relative ${ORVO_GENERATED_INCLUDE_DIR} ${header})
  else()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/Sources ${header})
  endif()
  configure_file(${header} ${ORVO_INTERFACE_INCLUDE_DIR}/${relative} COPYONLY)
  string(REPLACE "/" "_" stem ${relative})
  string(REPLACE ".hpp" ".cpp" check ${stem})
  file(CONFIGURE OUTPUT ${check_dir}/${check} CONTENT "#include \"${relative}\"\n")
  list(APPEND check_sources ${check_dir}/${check})
endforeach()

add_library(OrvoInterfaceCheck OBJECT ${check_sources})
target_include_directories(OrvoInterfaceCheck PRIVATE ${ORVO_INTERFACE_INCLUDE_DIR})
target_link_libraries(OrvoInterfaceCheck PRIVATE nlohmann_json::nlohmann_json)
target_compile_options(OrvoInterfaceCheck PRIVATE -O0 -U_FORTIFY_SOURCE -Wall -Wextra -Wunused-parameter -Wshadow -Werror)
