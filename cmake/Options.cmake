# Compiler flags shared by every target of the project.
add_library(tavro_options INTERFACE)
target_compile_options(tavro_options INTERFACE
  -Wall -Wextra
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wdouble-promotion -Wcast-qual -Wold-style-cast
  -ffp-contract=off
  $<$<BOOL:${TAVRO_WERROR}>:-Werror>)
target_include_directories(tavro_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(TAVRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(TAVRO_FUZZ)
  # Everything is instrumented for coverage; only the fuzz targets link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
