# The installed package, cmake --install <build folder> --prefix <folder>:
# the libraries that tavro_installed names, their headers under include/,
# the Writer and the Player under bin/, and the package configuration in
# lib/cmake/Tavro (cmake/TavroConfig.cmake).
set(TAVRO_CONFIG_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavro)
install(EXPORT TavroTargets NAMESPACE Tavro:: DESTINATION ${TAVRO_CONFIG_DESTINATION})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/TavroConfig.cmake ${CMAKE_CURRENT_LIST_DIR}/SystemLibraries.cmake
  DESTINATION ${TAVRO_CONFIG_DESTINATION})
