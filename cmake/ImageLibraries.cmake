# libjpeg-turbo and libpng, cross-built by scripts/setup.sh into a prefix under the
# build folder, and MinGW's own static zlib.
set(OSTREL_DEPS_PREFIX "${CMAKE_SOURCE_DIR}/build/deps/mingw-prefix" CACHE PATH
    "Prefix holding the cross-built image libraries")

foreach(lib IN ITEMS jpeg png)
  if(NOT EXISTS "${OSTREL_DEPS_PREFIX}/lib/lib${lib}.a")
    message(FATAL_ERROR "lib${lib}.a is missing from ${OSTREL_DEPS_PREFIX}: run scripts/setup.sh first")
  endif()
endforeach()

add_library(ostrel::zlib STATIC IMPORTED)
set_target_properties(ostrel::zlib PROPERTIES IMPORTED_LOCATION "${CMAKE_FIND_ROOT_PATH}/lib/libz.a")

add_library(ostrel::jpeg STATIC IMPORTED)
set_target_properties(ostrel::jpeg PROPERTIES
  IMPORTED_LOCATION "${OSTREL_DEPS_PREFIX}/lib/libjpeg.a"
  INTERFACE_INCLUDE_DIRECTORIES "${OSTREL_DEPS_PREFIX}/include")

add_library(ostrel::png STATIC IMPORTED)
set_target_properties(ostrel::png PROPERTIES
  IMPORTED_LOCATION "${OSTREL_DEPS_PREFIX}/lib/libpng.a"
  INTERFACE_INCLUDE_DIRECTORIES "${OSTREL_DEPS_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES ostrel::zlib)
