# Test code is built for compile speed: the GoogleTest and standard headers
# every test file reads come precompiled, and the tests' own code is not
# optimised (the code under test keeps the build's flags).
function(tw_test_target target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <filesystem>
                            <thread> <chrono> <atomic> <future> <mutex> <map> <functional> <memory>
                            <optional> <fstream> <sstream>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Og)
  endif()
endfunction()
