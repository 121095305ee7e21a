# GoogleTest built from Debian's sources (libgtest-dev ships them in
# /usr/src/googletest) with the target's compiler, for cross builds that have
# no GoogleTest library for their target. Defines GTest::gtest and
# GTest::gtest_main as find_package(GTest) would.
set(QUILLMAR_GTEST_SOURCE /usr/src/googletest/googletest
    CACHE PATH "GoogleTest sources built for cross builds")
if(NOT EXISTS ${QUILLMAR_GTEST_SOURCE}/CMakeLists.txt)
  return()
endif()
# Its code is not held to the project's warning flags.
get_directory_property(quillmar_saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUILLMAR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${quillmar_saved_options}")
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
set(GTest_FOUND TRUE)
