# Helpers shared by every folder.
#
# quillary_library(<target> [DEPS <libs>...])
#   One library of all .cpp files in the calling folder (sub-folders excluded): static, or
#   shared in the sanitizer build, where a static copy in each of the hundreds of test
#   programs, with the sanitizer's padding round every constant, filled tens of gigabytes.
# quillary_tests(<folder> [DEPS <libs>...])
#   One test program per tests/<folder>/*_test.cpp, run through CTest in the isolated
#   test environment.

function(quillary_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
  if(_srcs)
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} ${QUILLARY_LIBRARY_TYPE} ${_all})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

set(QUILLARY_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  SDL_AUDIODRIVER=dummy
  DBUS_SESSION_BUS_ADDRESS=disabled:
  XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/testenv/config
  XDG_DATA_HOME=${CMAKE_BINARY_DIR}/testenv/data
  XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/testenv/cache
  XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/testenv/runtime
  QUILLARY_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  QUILLARY_BIN_DIR=${QUILLARY_BIN_DIR})

function(quillary_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  string(REPLACE "/" "_" _prefix "${folder}")
  foreach(_src ${_tests})
    get_filename_component(_stem ${_src} NAME_WE)
    set(_t test_${_prefix}_${_stem})
    add_executable(${_t} ${_src})
    target_link_libraries(${_t} PRIVATE quillary_test_main ${ARG_DEPS})
    set_target_properties(${_t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUILLARY_BIN_DIR}/tests)
    # gtest_discover_tests cannot carry a list-valued ENVIRONMENT: the shared test main
    # sets the rest of the test environment itself (see tests/CMakeLists.txt).
    gtest_discover_tests(${_t}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 300)
  endforeach()
endfunction()
