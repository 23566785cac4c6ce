# Test code is built for compile speed: the GoogleTest and standard headers
# every test file reads come precompiled, and the tests' own code is not
# optimised (the code under test keeps the build's flags). The header is
# made once, by tw_testsupport, and reused by every test executable: they
# are compiled with the same options and take its definitions (a definition
# of their own, like integration_tests' TW_SETUP_HARNESS, names nothing the
# header reads).
function(tw_test_target target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Og)
  endif()
  if(target STREQUAL "tw_testsupport")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <filesystem>
                              <thread> <chrono> <atomic> <future> <mutex> <map> <functional> <memory>
                              <optional> <fstream> <sstream>)
  else()
    target_precompile_headers(${target} REUSE_FROM tw_testsupport)
  endif()
endfunction()
