# The I/O fault tests: the preloaded shim that fails the file calls of one directory (io_shim.c), and the
# test program that runs the sample through the library under it and on a nearly full device (io/).
# Included from tests/CMakeLists.txt, after the test support library.
add_library(ravok_io_shim MODULE ${CMAKE_CURRENT_LIST_DIR}/io_shim.c)
# Preloaded into programs built with or without the sanitizers, so built without them itself; its calls
# stand in for the C library's, so they are exported.
set_target_properties(ravok_io_shim PROPERTIES PREFIX "" C_VISIBILITY_PRESET default COMPILE_OPTIONS "-Wall;-Wextra"
  LINK_OPTIONS "")
target_link_libraries(ravok_io_shim PRIVATE ${CMAKE_DL_LIBS})

add_executable(io_fault_tests ${CMAKE_CURRENT_LIST_DIR}/io/io_fault_test.cpp)
target_link_libraries(io_fault_tests PRIVATE ravok_test_support GTest::gtest)
target_compile_definitions(io_fault_tests PRIVATE RAVOK_IO_SHIM="$<TARGET_FILE:ravok_io_shim>")
add_dependencies(io_fault_tests ravok_io_shim)
if(TARGET ravok_data)
  add_dependencies(io_fault_tests ravok_data)
endif()
gtest_discover_tests(io_fault_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
