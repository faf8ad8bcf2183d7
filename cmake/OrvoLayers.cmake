# The layers of the library, each a static archive of position-independent code with
# hidden symbols. The shared library libOrvoRuntime is all of them; tests, tools and
# fuzzers link the layers they use.
#
#   orvo_layer(<name> SOURCES <files...> MAY_INCLUDE <folders...>
#              [MAY_NOT_INCLUDE <folders...>] [NO_TOOLKIT])
#
# MAY_INCLUDE names the folders below Sources whose headers the layer's files may
# include (its own among them); MAY_NOT_INCLUDE carves folders out of those. Before the
# layer compiles, its includes are checked against that list (cmake/CheckIncludes.cmake),
# so a layer that includes a header of a higher layer fails the build.
function(orvo_layer name)
  cmake_parse_arguments(LAYER "NO_TOOLKIT" "" "SOURCES;MAY_INCLUDE;MAY_NOT_INCLUDE" ${ARGN})
  add_library(${name} STATIC ${LAYER_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
  set_target_properties(${name} PROPERTIES
    UNITY_BUILD ${ORVO_UNITY_BUILD}
    UNITY_BUILD_BATCH_SIZE 8
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layers)

  set(listing ${PROJECT_BINARY_DIR}/layers/${name}.files)
  set(stamp ${PROJECT_BINARY_DIR}/layers/${name}.includes-checked)
  list(JOIN LAYER_SOURCES "\n" files)
  file(WRITE ${listing}.new "${files}\n")
  file(COPY_FILE ${listing}.new ${listing} ONLY_IF_DIFFERENT)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DFILES=${listing} -DSOURCES=${PROJECT_SOURCE_DIR}/Sources
            "-DMAY_INCLUDE=${LAYER_MAY_INCLUDE}" "-DMAY_NOT_INCLUDE=${LAYER_MAY_NOT_INCLUDE}"
            -DNO_TOOLKIT=${LAYER_NO_TOOLKIT} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${LAYER_SOURCES} ${listing} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of the layer ${name}"
    VERBATIM)
  add_custom_target(${name}Includes DEPENDS ${stamp})
  add_dependencies(${name} ${name}Includes)
endfunction()

# The layer a test, benchmark or fuzz program needs: the highest one whose headers its
# source includes, itself or through a header beside it.
function(orvo_layer_for source out)
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${source} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include \"([^/\"]+)\"" AND EXISTS ${folder}/${CMAKE_MATCH_1})
      file(STRINGS ${folder}/${CMAKE_MATCH_1} more REGEX "^#include \"")
      list(APPEND includes ${more})
    endif()
  endforeach()
  set(layer Platform)
  if(includes MATCHES "\"OrvoRuntime/")
    set(layer OrvoRuntime)
  elseif(includes MATCHES "\"OrvoCore/")
    set(layer OrvoCore)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

