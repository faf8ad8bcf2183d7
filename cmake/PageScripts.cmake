# Page scripts: the JavaScript the runtime injects lives in .js files of its own. At build
# time each file becomes a C++ source that defines one std::string_view with the file's text
# as a raw string literal (OrvoRuntime::PageScripts::<file name without .js>), and a test
# checks every file's syntax with a JavaScript engine (node --check).
#
#   orvo_page_scripts(<target> <file.js>...)
#
# Run with cmake -P, the same file writes one source (INPUT, OUTPUT, NAME) or checks the
# syntax of the files (CHECK, NODE, FILES separated by "|").

set(ORVO_PAGE_SCRIPTS_DELIMITER "orvojs")

if(CMAKE_SCRIPT_MODE_FILE)
  if(CHECK)
    if(NOT NODE)
      message(FATAL_ERROR "no JavaScript engine to check the page scripts: install nodejs (scripts/setup.sh)")
    endif()
    string(REPLACE "|" ";" files "${FILES}")
    foreach(js IN LISTS files)
      execute_process(COMMAND "${NODE}" --check "${js}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${js}: not valid JavaScript")
      endif()
    endforeach()
    return()
  endif()
  file(READ "${INPUT}" text)
  set(end ")${ORVO_PAGE_SCRIPTS_DELIMITER}\"")
  string(FIND "${text}" "${end}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds ${end}, which ends the raw string it is embedded in")
  endif()
  file(WRITE "${OUTPUT}.new"
    "// Made by cmake/PageScripts.cmake from Scripts/${NAME}.js: edit that file.\n"
    "#include <string_view>\n\n"
    "namespace OrvoRuntime::PageScripts {\n"
    "extern const std::string_view ${NAME};\n"
    "const std::string_view ${NAME} = R\"${ORVO_PAGE_SCRIPTS_DELIMITER}(${text})${ORVO_PAGE_SCRIPTS_DELIMITER}\";\n"
    "}  // namespace OrvoRuntime::PageScripts\n")
  file(RENAME "${OUTPUT}.new" "${OUTPUT}")
  return()
endif()

function(orvo_page_scripts target)
  find_program(ORVO_NODE NAMES node nodejs)
  set(module "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  foreach(js IN LISTS ARGN)
    get_filename_component(name "${js}" NAME_WE)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/PageScripts/${name}.cpp")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${js} -DOUTPUT=${out} -DNAME=${name} -P ${module}
      DEPENDS "${js}" "${module}"
      COMMENT "Embedding page script ${name}.js"
      VERBATIM)
    target_sources(${target} PRIVATE "${out}")
  endforeach()
  string(REPLACE ";" "|" files "${ARGN}")
  add_test(NAME PageScripts.Syntax
    COMMAND ${CMAKE_COMMAND} -DCHECK=1 -DNODE=${ORVO_NODE} -DFILES=${files} -P ${module})
endfunction()
