# One library target per folder: every .cpp except *_test.cpp and main.cpp is the library,
# every *_test.cpp goes into one test program of that folder, run through CTest.
#
#   vln_module(NAME <target> [SHARED] [CORE_PCH] [DEPS <libs>...] [TEST_DEPS <libs>...] [RECURSE]
#              [PORT_3307_TESTS <gtest filter>])
#
# RECURSE: the sources of the sub-folders too, except those of a sub-folder that has its own
# CMakeLists.txt (and of everything below it).
#
# CORE_PCH: the library's units use no Qt GUI headers, so they take the smaller precompiled header.
#
# PORT_3307_TESTS: the tests (a gtest filter, "Suite.*:Other.Test") that take the machine's port
# 3307, as the editors' fixed database log-in does; see vln_discover_tests.

# Test code needs neither the build type's optimisation nor its full debug information: light
# optimisation and line tables (enough for a readable backtrace) halve its compile time. The code
# under test keeps the build type's flags. A Debug build keeps its own flags for tests too.
set(VLN_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O1 -g1>)

# GCC warns about types in anonymous namespaces of a unity unit (see below); clang has no such
# warning and would warn about the unknown option on every file instead.
set(VLN_NO_SUBOBJECT_LINKAGE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

# A test program: the test precompiled header, the test flags, and its test files compiled a few
# at a time as one unit, since each unit pays a fixed cost for gtest and Qt before its own code.
# Names in a test file's anonymous namespace must therefore differ from those of the folder's other
# test files.
function(vln_test_target T)
  # Fixtures in anonymous namespaces are right for tests; GCC warns about them only because a unity
  # unit includes the test file instead of compiling it as the main file.
  target_compile_options(${T} PRIVATE ${VLN_TEST_COMPILE_OPTIONS} ${VLN_NO_SUBOBJECT_LINKAGE})
  target_precompile_headers(${T} REUSE_FROM vln_pch_test)
  set_target_properties(${T} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
endfunction()

# Libraries are compiled a few files at a time as one unit too: most of a unit's cost is the fixed
# cost of loading the precompiled header, paid once per unit. Names at file scope (anonymous
# namespaces, static functions, macros) must therefore be distinct across the files of one folder.
set(VLN_UNITY_BATCH 8 CACHE STRING "Source files per unity unit of a library (0 or 1: no unity build)")
function(vln_unity T)
  if(VLN_UNITY_BATCH GREATER 1)
    set_target_properties(${T} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VLN_UNITY_BATCH})
    # Types in anonymous namespaces are right here; GCC warns only because the unity unit includes
    # the file instead of compiling it as the main file.
    target_compile_options(${T} PRIVATE ${VLN_NO_SUBOBJECT_LINKAGE})
  endif()
endfunction()

# Registers the tests of a test program with CTest, each run alone in a process of its own (found
# when the tests run, so that a test program need not run at build time), with its time limit.
#
#   vln_discover_tests(<target> TIMEOUT <seconds> [PROCESSORS <n>] [PORT_3307 <gtest filter>])
#
# PROCESSORS: how many of CTest's parallel places each test takes (default 1), for tests that run
# several busy processes at once, so that a full parallel run does not start more of them than the
# machine carries.
#
# PORT_3307: the tests that take the machine's port 3307 (the editors' database log-in is fixed to
# it). CTest never runs two of them at once (they share the lock vln_port_3307), and they learn that
# they hold it (VORLANE_PORT_3307_LOCK), so that one that finds the port taken all the same can
# say so at once instead of waiting for a test beside it (testsupport/servers/VlndbServer.h).
function(vln_discover_tests T)
  cmake_parse_arguments(D "" "TIMEOUT;PROCESSORS;PORT_3307" "" ${ARGN})
  if(NOT D_PROCESSORS)
    set(D_PROCESSORS 1)
  endif()
  if(D_PORT_3307)
    gtest_discover_tests(${T} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${T}_free_tests
      TEST_FILTER "-${D_PORT_3307}"
      PROPERTIES TIMEOUT ${D_TIMEOUT} PROCESSORS ${D_PROCESSORS})
    gtest_discover_tests(${T} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${T}_port_3307_tests
      TEST_FILTER "${D_PORT_3307}"
      PROPERTIES TIMEOUT ${D_TIMEOUT} PROCESSORS ${D_PROCESSORS} RESOURCE_LOCK vln_port_3307 ENVIRONMENT VORLANE_PORT_3307_LOCK=1)
  else()
    gtest_discover_tests(${T} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${D_TIMEOUT} PROCESSORS ${D_PROCESSORS})
  endif()
endfunction()

function(vln_module)
  cmake_parse_arguments(M "SHARED;RECURSE;CORE_PCH" "NAME;PORT_3307_TESTS" "DEPS;TEST_DEPS" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    # A sub-folder with a CMakeLists.txt of its own is a module of its own: none of its files
    # (nor those of the folders below it) belong to this one.
    file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(l IN LISTS own_lists)
      get_filename_component(sub ${l} DIRECTORY)
      set(kept "")
      foreach(f IN LISTS srcs)
        string(FIND "${f}" "${sub}/" at)
        if(NOT at EQUAL 0)
          list(APPEND kept ${f})
        endif()
      endforeach()
      set(srcs ${kept})
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  set(lib_srcs "")
  set(test_srcs "")
  foreach(f IN LISTS srcs)
    get_filename_component(n ${f} NAME)
    if(f MATCHES "/testdata/" OR f MATCHES "/tools/")
      continue()
    elseif(n MATCHES "_test\\.cpp$")
      list(APPEND test_srcs ${f})
    elseif(n STREQUAL "main.cpp")
      continue()
    else()
      list(APPEND lib_srcs ${f})
    endif()
  endforeach()
  if(NOT lib_srcs)
    # A folder whose sources have not been written yet still offers its target.
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
    return()
  elseif(M_SHARED)
    add_library(${M_NAME} SHARED ${lib_srcs})
  else()
    add_library(${M_NAME} STATIC ${lib_srcs})
  endif()
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  vln_unity(${M_NAME})
  if(M_CORE_PCH)
    target_precompile_headers(${M_NAME} REUSE_FROM vln_pch_core)
  else()
    target_precompile_headers(${M_NAME} REUSE_FROM vln_pch)
  endif()
  if(test_srcs)
    add_executable(${M_NAME}_tests ${test_srcs})
    set_target_properties(${M_NAME}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${M_NAME}_tests PRIVATE ${M_NAME} ${M_TEST_DEPS} testsupport GTest::gtest GTest::gmock)
    vln_test_target(${M_NAME}_tests)
    vln_discover_tests(${M_NAME}_tests TIMEOUT ${VLN_TEST_TIMEOUT_120} PORT_3307 "${M_PORT_3307_TESTS}")
  endif()
endfunction()

# A program: main.cpp of the folder on top of its library.
function(vln_program NAME)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  add_executable(${NAME} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${NAME} PRIVATE ${P_DEPS})
  target_precompile_headers(${NAME} REUSE_FROM vln_pch)
endfunction()
