# The system libraries the components link, found by the build
# (cmake/Dependencies.cmake) and, the same way, by the installed package's
# configuration (TavroConfig.cmake, which sets TAVRO_PACKAGE_CONFIG), so
# that the two cannot list different ones. scripts/install-deps installs
# them.

# tavro_system_library(<find_package arguments>)
# REQUIRED in the build; in the package configuration find_dependency, which
# fails find_package(Tavro) with the missing package's name.
macro(tavro_system_library)
  if(TAVRO_PACKAGE_CONFIG)
    find_dependency(${ARGV})
  else()
    find_package(${ARGV} REQUIRED)
  endif()
endmacro()

# tavro_pkg_config_library(<prefix> <module>)
# The imported target PkgConfig::<prefix>, made again in a consumer's
# project, where it may already be.
macro(tavro_pkg_config_library prefix module)
  if(NOT TAVRO_PACKAGE_CONFIG)
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  elseif(NOT TARGET PkgConfig::${prefix})
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
    if(NOT ${prefix}_FOUND)
      set(Tavro_FOUND FALSE)
      set(Tavro_NOT_FOUND_MESSAGE "Tavro needs ${module}, which pkg-config does not find")
      return()
    endif()
  endif()
endmacro()

tavro_system_library(PkgConfig)
tavro_system_library(Threads)
tavro_system_library(ZLIB)
tavro_system_library(PNG)
tavro_system_library(JPEG)
tavro_system_library(OpenGL COMPONENTS OpenGL GLX)
# FindOpenGL has no GLU component: without this a machine lacking GLU finds
# OpenGL and fails later on the missing target OpenGL::GLU.
if(NOT OPENGL_GLU_FOUND)
  set(Tavro_NOT_FOUND_MESSAGE "Tavro needs GLU, which find_package(OpenGL) does not find")
  if(NOT TAVRO_PACKAGE_CONFIG)
    message(FATAL_ERROR "${Tavro_NOT_FOUND_MESSAGE}")
  endif()
  set(Tavro_FOUND FALSE)
  return()
endif()
tavro_system_library(GLEW)
tavro_system_library(Freetype)
tavro_pkg_config_library(SDL2 sdl2)
tavro_pkg_config_library(MPG123 libmpg123)
tavro_pkg_config_library(VORBISFILE vorbisfile)
tavro_pkg_config_library(FFTW3F fftw3f)
tavro_pkg_config_library(SAMPLERATE samplerate)
