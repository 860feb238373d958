# sandbash_layer(NAME DIR DEPS ...): one static library from every .cpp below DIR.
# A folder without sources yet gives an INTERFACE target so that dependants still configure.
function(sandbash_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE sandbash_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY SANDBASH_LAYERS ${name})
endfunction()

# Adds link dependencies between already declared layers that have sources.
function(sandbash_link_if_present name)
  get_target_property(type ${name} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  foreach(dep ${ARGN})
    get_target_property(dtype ${dep} TYPE)
    if(dtype STREQUAL "STATIC_LIBRARY")
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# sandbash_test(DIR LIBS ...): one GoogleTest program from every .cpp below tests/DIR.
function(sandbash_test dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name "test_${dir}")
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${T_LIBS} sandbash_testsupport GTest::gtest_main GTest::gmock sandbash_warnings)
  # Tests never see the desktop's display: plays stay headless and deterministic (the window test starts
  # its own Xvfb).
  # The environment is set on the discovered tests by a file of our own that ctest reads after the
  # discovery: handed to gtest_discover_tests as a property, the list would be split at its semicolons.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  set(env "SANDBASH_DATA_DIR=${CMAKE_SOURCE_DIR}/data;ALSOFT_DRIVERS=null;SDL_VIDEODRIVER=offscreen;DISPLAY=;WAYLAND_DISPLAY=")
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${env_file}"
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
endfunction()

# sandbash_bench(NAME SOURCES ... LIBS ...)
function(sandbash_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark sandbash_warnings)
endfunction()
