# tavro_component(NAME [DEPENDS targets...])
# One static library per component, from every source in src/NAME.
function(tavro_component name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_link_libraries(${name} PUBLIC tavro_options ${ARG_DEPENDS})
  else()
    # A component whose classes are not built yet.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tavro_options ${ARG_DEPENDS})
  endif()
endfunction()

# tavro_test_dir(COMPONENT [LIBS targets...])
# One test executable per *Test.cpp file, so process-wide singletons start
# fresh in each. Files ending in GLTest.cpp share the GL test environment.
function(tavro_test_dir component)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(test_source ${tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    set(target ${component}_${test_name})
    add_executable(${target} ${test_source})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} tavro_test_support)
    if(test_name MATCHES "GLTest$")
      target_link_libraries(${target} PRIVATE tavro_gl_test_env)
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${target} PRIVATE
      TAVRO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
