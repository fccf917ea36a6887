# Run by the install_package test (tests/install/CMakeLists.txt) in script
# mode: installs BUILD_DIR into WORK_DIR/prefix, then builds and runs two
# programs against it out of the tree, checking what they print.

# Runs a command; a failure ends the test with the command and its output.
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${what} failed (${result}):\n${command}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The configure command of a project of one's own against the installed
# prefix alone: no package registry, no other prefix; extra cache settings
# after the source.
function(configure_command out name source)
  set(${out} ${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/${name} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
    ${ARGN} PARENT_SCOPE)
endfunction()

function(build_against_prefix name source)
  configure_command(command ${name} ${source})
  run("configuring ${name}" ${command})
  run("building ${name}" ${CMAKE_COMMAND} --build ${WORK_DIR}/${name})
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
foreach(installed include/sg/mesh/Mesh.h include/writer/Classes.h include/lwo/LwoWriter.h
                  lib/cmake/Tavro/TavroConfig.cmake bin/Writer bin/Player)
  if(NOT EXISTS ${WORK_DIR}/prefix/${installed})
    message(FATAL_ERROR "the install holds no ${installed}")
  endif()
endforeach()

# Every installed target carries the include folder for a CMake that skips
# header sets (before 3.23).
configure_command(command includes ${CMAKE_CURRENT_LIST_DIR}/includes)
run("configuring includes" ${command})

# A machine without GLU: find_package(Tavro) itself says what is missing,
# not the generate step on a target it cannot find.
configure_command(command without_glu ${CMAKE_CURRENT_LIST_DIR}/importer -DOPENGL_glu_LIBRARY=)
execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(result EQUAL 0 OR NOT output MATCHES "Tavro needs GLU")
  message(FATAL_ERROR "configuring the importer without GLU gave (${result}):\n${output}")
endif()

# The worked example of tools/writer/README.md: the sample show's object
# and scene, written by its generator built on its own.
build_against_prefix(showscene ${SOURCE_DIR}/tools/showscene)
run("ShowScene" ${WORK_DIR}/showscene/ShowScene ${WORK_DIR}/show)
foreach(made cube.lwo cube.scenes)
  if(NOT EXISTS ${WORK_DIR}/show/${made})
    message(FATAL_ERROR "ShowScene made no ${made}")
  endif()
endforeach()

# The cube: six faces of four points of their own, two triangles each, the
# four sides of one surface and the top and bottom of another.
build_against_prefix(importer ${CMAKE_CURRENT_LIST_DIR}/importer)
run("ImportObject" ${WORK_DIR}/importer/ImportObject ${WORK_DIR}/show/cube.lwo)
set(expected "vertices 24\ntriangles 12\nsurface Sides: 8 triangles\nsurface Caps: 4 triangles\n")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "ImportObject printed\n${output}instead of\n${expected}")
endif()
message(STATUS "ImportObject printed\n${output}")
