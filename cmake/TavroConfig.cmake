# The Tavro framework, for find_package(Tavro CONFIG REQUIRED): one imported
# static library per component, Tavro::core, Tavro::math, Tavro::params,
# Tavro::vis, Tavro::img, Tavro::music, Tavro::rend, Tavro::efx, Tavro::sg,
# and Tavro::Player (the player's library), Tavro::writer (the package
# writer's library: the description's classes) and Tavro::lwo (a LightWave
# object writer). Each brings the components and system libraries below
# it, and C++17; headers are included as inside the project
# ("sg/mesh/Mesh.h", "writer/Classes.h").
include(CMakeFindDependencyMacro)
set(TAVRO_PACKAGE_CONFIG ON)
include(${CMAKE_CURRENT_LIST_DIR}/SystemLibraries.cmake)
unset(TAVRO_PACKAGE_CONFIG)
# A missing system library has set Tavro_FOUND false and left the file above.
if(DEFINED Tavro_FOUND AND NOT Tavro_FOUND)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/TavroTargets.cmake)
