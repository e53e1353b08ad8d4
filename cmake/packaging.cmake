# Debian packages with CPack's DEB generator, one package per install
# component. scripts/package.sh configures a clean tree for /usr and runs cpack.
#
# The runtime package is named after the SONAME, as Debian names shared
# library packages: liblumen.so.0.1 goes into liblumen0.1, so that a later
# series with another SONAME can be installed beside it.

option(LUMEN_DEB_PACKAGING
  "Install the files a Debian package carries (copyright and changelog per package)" OFF)
set(LUMEN_PACKAGE_CONTACT "lumen maintainers <maintainers@users.noreply.c-seed-dead2a12.example>"
  CACHE STRING "Maintainer of the Debian packages")
set(LUMEN_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")

set(LUMEN_PKG_RUNTIME liblumen${LUMEN_SOVERSION})
set(LUMEN_PKG_DEVELOPMENT liblumen-dev)
set(LUMEN_PKG_TOOLS lumen-tools)
set(LUMEN_PKG_PYTHON python3-lumen)
set(LUMEN_PKG_DOC lumen-doc)

set(LUMEN_PACKAGE_COMPONENTS runtime development tools)
if(LUMEN_BUILD_PYTHON)
  list(APPEND LUMEN_PACKAGE_COMPONENTS python)
endif()
if(LUMEN_INSTALL_DOCS)
  list(APPEND LUMEN_PACKAGE_COMPONENTS doc)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumen)
set(CPACK_PACKAGE_VENDOR "lumen developers")
set(CPACK_PACKAGE_CONTACT "${LUMEN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description below starts with its own summary line; CPack
# puts the project's summary before it unless that is CPack's default one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${LUMEN_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMEN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on other packages come from the libraries the binaries link;
# the tools and the Python module find liblumen in the build tree, and their
# dependency on its package comes from the components' own dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${LUMEN_PKG_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file tells the packages built against liblumen which package
# they need; the ldconfig trigger updates the linker cache.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
# Text labels need a scalable font; Liberation is the one the tests use.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS fonts-liberation)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"image and signal toolkit - shared library
lumen is a C++20 toolkit of free functions over typed arrays of one, two
and three dimensions: image files (PNG, BMP, JPEG, TIFF and its own array
files), conversions, filters and morphology, histograms and thresholds,
geometry, colour and display rendering, and BM3D denoising.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${LUMEN_PKG_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# The public headers use pugixml's types; the CMake package finds it.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS libpugixml-dev)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"image and signal toolkit - development files
lumen is a C++20 toolkit of free functions over typed arrays of one, two
and three dimensions, with BM3D denoising.
.
This package holds the public headers, the CMake package (find_package(lumen))
and the pkg-config file (lumen.pc).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${LUMEN_PKG_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"image and signal toolkit - command-line programs
lumen is a C++20 image and signal toolkit. This package holds its programs:
bm3d, which denoises an image with BM3D; bm3dlauncher, which runs a BM3D
program named in a parameter file; and lumen, which runs the toolkit's
operations on image files from the shell.")

if(LUMEN_BUILD_PYTHON)
  math(EXPR LUMEN_PY_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${LUMEN_PKG_PYTHON})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
# The extension is built for one interpreter version.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${LUMEN_PY_NEXT_MINOR}), python3-numpy")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"image and signal toolkit - Python 3 module
lumen is a C++20 image and signal toolkit. This package holds the Python
module lumen, which runs the toolkit's functions on NumPy arrays.")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME ${LUMEN_PKG_DOC})
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DOC_DESCRIPTION
"image and signal toolkit - reference documentation
lumen is a C++20 image and signal toolkit. This package holds the reference
of its C++ API in HTML, made with Doxygen.")

if(LUMEN_DEB_PACKAGING)
  # Every Debian package carries its copyright file and a changelog.
  find_program(GZIP gzip REQUIRED)
  set(LUMEN_DEB_DIR ${PROJECT_BINARY_DIR}/debian-files)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE LUMEN_LICENSE_TEXT)
  string(REGEX REPLACE "\n$" "" LUMEN_LICENSE_TEXT "${LUMEN_LICENSE_TEXT}")
  string(REGEX REPLACE "\n\n" "\n.\n" LUMEN_LICENSE_TEXT "${LUMEN_LICENSE_TEXT}")
  string(REGEX REPLACE "\n" "\n " LUMEN_LICENSE_TEXT " ${LUMEN_LICENSE_TEXT}")
  # The changelog's date: the last commit's when the sources are a git clone,
  # so that the packages are the same when built again.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(LUMEN_PACKAGE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  else()
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE LUMEN_PACKAGE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
    if(git_failed OR LUMEN_PACKAGE_EPOCH STREQUAL "")
      string(TIMESTAMP LUMEN_PACKAGE_EPOCH "%s" UTC)
    endif()
  endif()
  execute_process(COMMAND date -u -R -d @${LUMEN_PACKAGE_EPOCH}
    OUTPUT_VARIABLE LUMEN_PACKAGE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(LUMEN_PACKAGE_FULL_VERSION ${PROJECT_VERSION}-${LUMEN_PACKAGE_RELEASE})
  set(LUMEN_DEB_FILES "")
  foreach(component IN LISTS LUMEN_PACKAGE_COMPONENTS)
    string(TOUPPER ${component} upper)
    set(pkg ${LUMEN_PKG_${upper}})
    file(MAKE_DIRECTORY ${LUMEN_DEB_DIR}/${pkg})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${LUMEN_DEB_DIR}/${pkg}/copyright @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${LUMEN_DEB_DIR}/${pkg}/changelog.Debian @ONLY)
    add_custom_command(OUTPUT ${LUMEN_DEB_DIR}/${pkg}/changelog.Debian.gz
      COMMAND ${GZIP} -9nkf ${LUMEN_DEB_DIR}/${pkg}/changelog.Debian
      DEPENDS ${LUMEN_DEB_DIR}/${pkg}/changelog.Debian VERBATIM)
    list(APPEND LUMEN_DEB_FILES ${LUMEN_DEB_DIR}/${pkg}/changelog.Debian.gz)
    install(FILES ${LUMEN_DEB_DIR}/${pkg}/copyright ${LUMEN_DEB_DIR}/${pkg}/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pkg} COMPONENT ${component})
  endforeach()
  add_custom_target(debian_files ALL DEPENDS ${LUMEN_DEB_FILES})
endif()

include(CPack)
