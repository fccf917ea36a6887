# System libraries, as the installed package finds them too; then the
# test and benchmark libraries, which only the build uses.
include(${CMAKE_CURRENT_LIST_DIR}/SystemLibraries.cmake)

if(TAVRO_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TAVRO_BENCH)
  find_package(benchmark REQUIRED)
endif()
