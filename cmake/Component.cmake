# tavro_component(NAME [EXPORT_NAME name] [DEPENDS targets...])
# One static library per component, from every source under the calling
# folder, family subfolders included; a subfolder with a CMakeLists.txt of
# its own (an executable over the component) is left out. Components are
# top-level folders of src/; the layer check fails on one inside another.
# The component's headers are included as "<folder under src>/<file>.h". DEPENDS names the components and
# system libraries it links; the layer check allows a component to include
# only its own headers and those of the components it links, directly or
# through them. The library is installed as Tavro::NAME, or
# Tavro::EXPORT_NAME (tavro_installed).
function(tavro_component name)
  cmake_parse_arguments(ARG "" "EXPORT_NAME" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE nested LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(nested_list ${nested})
    get_filename_component(nested_dir ${nested_list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${nested_dir}/")
  endforeach()
  set(headers ${sources})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")

  if(cpp)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A component whose classes are not built yet.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${name} ${scope} $<BUILD_INTERFACE:tavro_options> ${ARG_DEPENDS})
  tavro_installed(${name} SCOPE ${scope} ROOT ${PROJECT_SOURCE_DIR}/src EXPORT_NAME "${ARG_EXPORT_NAME}"
    HEADERS ${headers})

  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(components)
  get_property(defined GLOBAL PROPERTY TAVRO_COMPONENTS)
  foreach(dep ${ARG_DEPENDS})
    get_property(is_component GLOBAL PROPERTY TAVRO_COMPONENT_${dep}_PREFIX SET)
    if(is_component)
      list(APPEND components ${dep})
    elseif(dep MATCHES "^[a-z]+$" AND EXISTS ${PROJECT_SOURCE_DIR}/src/${dep}/CMakeLists.txt)
      # A link to a component listed later in src/CMakeLists.txt runs up the stack.
      message(FATAL_ERROR "Layer check failed: ${name} links ${dep}, which src/CMakeLists.txt lists after it")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TAVRO_COMPONENT_${name}_PREFIX ${prefix})
  set_property(GLOBAL PROPERTY TAVRO_COMPONENT_${name}_DEPENDS ${components})
  set_property(GLOBAL PROPERTY TAVRO_COMPONENT_${name}_SOURCES ${sources})
  set_property(GLOBAL APPEND PROPERTY TAVRO_COMPONENTS ${name})

  if(TAVRO_HEADER_CHECK AND headers)
    tavro_header_check(${name} ${headers})
  endif()
endfunction()

# tavro_installed(TARGET SCOPE scope ROOT dir [EXPORT_NAME name] [HEADERS headers...])
# Installs a library and its headers, included relative to ROOT as inside
# the project, as the package configuration's Tavro::<EXPORT_NAME> (the
# target's name by default), which is also an alias in the build: a
# program's CMakeLists.txt builds the same inside the project and against
# the installed package. The project's warnings stay its own; consumers get
# C++17 and the libraries below.
function(tavro_installed name)
  cmake_parse_arguments(ARG "" "SCOPE;ROOT;EXPORT_NAME" "HEADERS" ${ARGN})
  if(NOT ARG_EXPORT_NAME)
    set(ARG_EXPORT_NAME ${name})
  endif()
  # libtavro_core.a: names of their own in a shared lib/ folder.
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME} OUTPUT_NAME tavro_${ARG_EXPORT_NAME})
  target_compile_features(${name} ${ARG_SCOPE} cxx_std_17)
  if(ARG_HEADERS)
    target_sources(${name} ${ARG_SCOPE} FILE_SET HEADERS BASE_DIRS ${ARG_ROOT} FILES ${ARG_HEADERS})
  endif()
  add_library(Tavro::${ARG_EXPORT_NAME} ALIAS ${name})
  # A consumer's CMake before 3.23 skips the header set, and with it the
  # include folder: INCLUDES gives that folder to every version.
  install(TARGETS ${name} EXPORT TavroTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# tavro_header_check(TARGET [ROOT dir] headers...)
# Every header compiles on its own. A header whose own source (Foo.cpp
# beside Foo.h, in the same target) includes it before anything else is
# already compiled alone there; every other header gets one generated source,
# built as an object library that nothing links (TARGET_header_check_alone). Headers are included
# relative to ROOT (src/ by default).
function(tavro_header_check name)
  cmake_parse_arguments(ARG "" "ROOT" "" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  get_target_property(target_sources ${name} SOURCES)
  get_target_property(target_dir ${name} SOURCE_DIR)
  set(built)
  foreach(source ${target_sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${target_dir})
    list(APPEND built ${source})
  endforeach()
  set(generated)
  foreach(header ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(header ${header} ABSOLUTE)
    file(RELATIVE_PATH include ${ARG_ROOT} ${header})
    string(REGEX REPLACE "\\.h$" ".cpp" own ${header})
    if(own IN_LIST built AND EXISTS ${own})
      # Its first directive, so that no macro or other header comes before it.
      file(STRINGS ${own} first REGEX "^[ \t]*#" LIMIT_COUNT 1)
      if(first MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"" AND CMAKE_MATCH_1 STREQUAL include)
        continue()
      endif()
    endif()
    string(MAKE_C_IDENTIFIER ${include} stem)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/header_check/${stem}.cpp)
    set(text "#include \"${include}\"\n")
    if(EXISTS ${source})
      file(READ ${source} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} ${text})
    endif()
    list(APPEND generated ${source})
  endforeach()
  # TARGET_header_check builds both halves.
  add_custom_target(${name}_header_check)
  add_dependencies(${name}_header_check ${name})
  if(generated)
    add_library(${name}_header_check_alone OBJECT ${generated})
    target_link_libraries(${name}_header_check_alone PRIVATE ${name})
    add_dependencies(${name}_header_check ${name}_header_check_alone)
  endif()
endfunction()

# The component that owns an include path: the longest matching prefix.
function(tavro_owner_of include out)
  get_property(all GLOBAL PROPERTY TAVRO_COMPONENTS)
  set(best "")
  set(best_length 0)
  foreach(component ${all})
    get_property(prefix GLOBAL PROPERTY TAVRO_COMPONENT_${component}_PREFIX)
    string(LENGTH "${prefix}/" length)
    string(SUBSTRING "${include}" 0 ${length} head)
    if(head STREQUAL "${prefix}/" AND length GREATER best_length)
      set(best ${component})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(tavro_closure component out)
  set(result ${component})
  set(queue ${component})
  while(queue)
    list(POP_FRONT queue current)
    get_property(deps GLOBAL PROPERTY TAVRO_COMPONENT_${current}_DEPENDS)
    foreach(dep ${deps})
      if(NOT dep IN_LIST result)
        list(APPEND result ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Fails the configure step when a component includes a header of a component
# it does not link. Called once all components are defined.
function(tavro_check_layers)
  get_property(all GLOBAL PROPERTY TAVRO_COMPONENTS)
  set(errors "")
  # The folders show the stack: a component inside another's folder would
  # read as part of it, or as an import running back down the tree.
  foreach(component ${all})
    get_property(prefix GLOBAL PROPERTY TAVRO_COMPONENT_${component}_PREFIX)
    if(prefix MATCHES "/")
      string(APPEND errors "  ${component} lives in src/${prefix}, inside another folder; components are top-level folders of src/\n")
    endif()
  endforeach()
  foreach(component ${all})
    tavro_closure(${component} allowed)
    get_property(sources GLOBAL PROPERTY TAVRO_COMPONENT_${component}_SOURCES)
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" include "${line}")
        tavro_owner_of(${include} owner)
        if(owner AND NOT owner IN_LIST allowed)
          file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
          string(APPEND errors "  ${shown} includes \"${include}\" of ${owner}, which ${component} does not link\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Layer check failed:\n${errors}")
  endif()
endfunction()

# tavro_test_compile_options(TARGET)
# What a test program's own code is compiled with. It needs no optimising
# (the components it tests keep theirs). Under the sanitizers it keeps every
# check but UndefinedBehaviorSanitizer's null and alignment ones, which more
# than double its compile at -O0: AddressSanitizer still reports a null
# dereference, and the components keep both checks (tavro_checked_components).
function(tavro_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0>
    $<$<BOOL:${TAVRO_SANITIZE}>:-fno-sanitize=null,alignment>)
  if(TAVRO_UNITY_TESTS)
    # A file's fixtures in its anonymous namespace stay its own in a batch.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # SDL's flags define it in the programs that link SDL; the precompiled
  # header serves only programs that define what it was made with.
  target_compile_definitions(${target} PRIVATE _REENTRANT)
endfunction()

# tavro_linked_components(OUT libs...)
# Every component that the libraries link, directly or through other
# libraries of the project.
function(tavro_linked_components out)
  set(result)
  set(seen)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_property(is_component GLOBAL PROPERTY TAVRO_COMPONENT_${current}_PREFIX SET)
    if(is_component)
      tavro_closure(${current} closure)
      list(APPEND result ${closure})
    else()
      get_target_property(linked ${current} LINK_LIBRARIES)
      if(linked)
        list(APPEND queue ${linked})
      endif()
    endif()
  endwhile()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tavro_checked_components(TARGET libs...)
# Under the sanitizers, a test program compiles its own copies of the
# components' inline functions without the null and alignment checks, and
# the linker keeps the first copy it meets for every caller, the
# components' own calls too. The components' archives are therefore linked
# whole ahead of the program's objects, so that their checked copies are
# the ones kept.
function(tavro_checked_components target)
  if(NOT TAVRO_SANITIZE)
    return()
  endif()
  tavro_linked_components(components ${ARGN})
  set(archives)
  foreach(component ${components})
    get_target_property(type ${component} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND archives $<TARGET_FILE:${component}>)
    endif()
  endforeach()
  if(archives)
    target_link_options(${target} PRIVATE LINKER:--whole-archive ${archives} LINKER:--no-whole-archive)
  endif()
endfunction()

# tavro_test_pch_owner()
# The one precompiled GoogleTest header the test programs share, compiled
# with their options, made at the first call.
function(tavro_test_pch_owner)
  if(TARGET tavro_test_pch)
    return()
  endif()
  add_library(tavro_test_pch STATIC ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
  tavro_test_compile_options(tavro_test_pch)
  target_link_libraries(tavro_test_pch PRIVATE tavro_options GTest::gtest)
  target_precompile_headers(tavro_test_pch PRIVATE <gtest/gtest.h>)
endfunction()

# tavro_test_dir(COMPONENT [LIBS targets...] [SERIAL files...] [ALONE files...])
# One test program per component from its *Test.cpp files, and one for its
# *GLTest.cpp files, which share the GL test environment. Files named under
# SERIAL (wall-clock checks) form a third program whose tests run alone.
# With TAVRO_UNITY_TESTS, a program's files are compiled in batches, one
# after another in one source; files named under ALONE are compiled on their
# own, as their file-local names (in an anonymous namespace) would clash
# with another file's in a batch: a clash fails the build, and the file that
# it names goes under ALONE.
# ctest runs each test suite in a process of its own (tavro_gtest_suites),
# labelled with its program's name: ctest -L efx_gl_tests runs one program.
function(tavro_test_dir component)
  cmake_parse_arguments(ARG "" "" "LIBS;SERIAL;ALONE" ${ARGN})
  foreach(file ${ARG_ALONE})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(gl_tests ${all_tests})
  list(FILTER gl_tests INCLUDE REGEX "GLTest\\.cpp$")
  set(serial_tests)
  foreach(file ${ARG_SERIAL})
    list(APPEND serial_tests ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(plain_tests ${all_tests})
  list(REMOVE_ITEM plain_tests ${gl_tests} ${serial_tests})

  foreach(kind plain gl serial)
    set(files ${${kind}_tests})
    if(NOT files)
      continue()
    endif()
    if(kind STREQUAL "plain")
      set(target ${component}_tests)
    else()
      set(target ${component}_${kind}_tests)
    endif()
    add_executable(${target} ${files})
    tavro_test_compile_options(${target})
    # GoogleTest's header is parsed once for every test program.
    tavro_test_pch_owner()
    target_precompile_headers(${target} REUSE_FROM tavro_test_pch)
    if(TAVRO_UNITY_TESTS)
      # Eight files a compile: each parses the project's headers and makes
      # their inline code once, which is most of a test file's compile.
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} tavro_test_support)
    if(kind STREQUAL "gl")
      target_link_libraries(${target} PRIVATE tavro_gl_test_env)
      tavro_checked_components(${target} ${ARG_LIBS} tavro_gl_test_env)
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
      tavro_checked_components(${target} ${ARG_LIBS})
    endif()
    target_compile_definitions(${target} PRIVATE
      TAVRO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    set(environment)
    if(kind STREQUAL "gl")
      # LeakSanitizer's exit-time tracer can crash in a process holding a GL
      # context; GL programs keep the address and behaviour checks.
      set(environment ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
    endif()
    set(properties TIMEOUT 300 ${environment})
    if(kind STREQUAL "serial")
      list(APPEND properties RUN_SERIAL TRUE)
    endif()
    tavro_gtest_suites(${target} PROPERTIES ${properties} LABELS ${target})
    tavro_readable_parameters(${target} PROPERTIES ${environment} LABELS ${target})
  endforeach()
endfunction()

# tavro_readable_parameters(TARGET [PROPERTIES name value...])
# A ctest entry, TARGET_readable_parameters, that lists TARGET's cases and
# fails when one prints its parameter as raw bytes: a failing case should
# say what it was given.
function(tavro_readable_parameters target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  add_test(NAME ${target}_readable_parameters
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}>
      -P ${PROJECT_SOURCE_DIR}/tests/support/ReadableParameters.cmake
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${target}_readable_parameters PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

# tavro_gtest_suites(TARGET [PROPERTIES name value...])
# One ctest entry per GoogleTest suite of TARGET, named after the suite
# ("Suite", "Prefix/Suite" for an instantiation), run as TARGET
# --gtest_filter=Suite.*: a process start, and for GL programs a window and a
# context, cost more than most cases, above all under the sanitizers. The
# suite's cases share the process, so each case leaves GL state, singletons
# and registries as it found them; a failure still names its case in the
# output. The suites are listed just before the tests run, as
# gtest_discover_tests(PRE_TEST) does, and each entry's COST is its number of
# cases, so that the big suites start first on a fresh build folder.
function(tavro_gtest_suites target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(exe "$<TARGET_FILE:${target}>")
  set(this_file ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  string(CONCAT content
    "if(EXISTS [==[${exe}]==])\n"
    "  if(NOT EXISTS [==[${base}_suites.cmake]==]\n"
    "     OR NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN [==[${exe}]==]\n"
    "     OR NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\"\n"
    "     OR NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN [==[${this_file}]==])\n"
    "    include([==[${this_file}]==])\n"
    "    tavro_write_gtest_suites([==[${exe}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      [==[${base}_suites.cmake]==] [==[${ARG_PROPERTIES}]==])\n"
    "  endif()\n"
    "  include([==[${base}_suites.cmake]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# Called by ctest (this file is then read in script mode, so it holds only
# functions): lists the suites of EXE and writes their add_test calls to OUT.
function(tavro_write_gtest_suites exe working_dir out properties)
  execute_process(COMMAND ${exe} --gtest_list_tests
    WORKING_DIRECTORY ${working_dir}
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
    TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${exe} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()
  # Suite lines end in a dot (and may carry "# TypeParam = ..."); case
  # lines are indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(counts)
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      if(suites)
        list(APPEND counts ${count})
      endif()
      list(APPEND suites ${CMAKE_MATCH_1})
      set(count 0)
    elseif(suites AND line MATCHES "^  [^ ]")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(suites)
    list(APPEND counts ${count})
  endif()
  set(quoted_properties "")
  foreach(item IN LISTS properties)
    string(APPEND quoted_properties " [==[${item}]==]")
  endforeach()
  set(text "")
  foreach(suite count IN ZIP_LISTS suites counts)
    string(APPEND text
      "add_test([==[${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]"
      " COST ${count}${quoted_properties})\n")
  endforeach()
  file(WRITE ${out} "${text}")
endfunction()
