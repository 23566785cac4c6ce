# Every library folder collects its own sources (sub-folders included), so
# adding a file needs no CMake edit. Files ending in _posix / _windows are
# picked for their platform; _linux ones are Linux stand-ins, never Windows.
function(tw_folder_sources out dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER files EXCLUDE REGEX "/main\\.cpp$")
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_(posix|linux)\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One static library per folder, named tw_<name>. The rest of the arguments
# go to target_link_libraries as they are (PUBLIC ... PRIVATE ...): what a
# library's headers expose is public, what only its sources use is private.
function(tw_library name dir)
  tw_folder_sources(srcs "${dir}")
  add_library(tw_${name} STATIC ${srcs})
  target_include_directories(tw_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(tw_${name} ${ARGN})
  # Much of a unit's compile time goes to reading the standard headers, so
  # with clang (the sanitized build) a library of several units reads the
  # common ones once, precompiled with the library's own flags. Only
  # standard headers: they depend on no macro of ours. Not with GCC 12: through
  # a precompiled header it reports false array-bounds errors inside
  # libstdc++ (and a precompiled Boost.Asio made its units no faster).
  list(LENGTH srcs count)
  if(count GREATER_EQUAL 4 AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(tw_${name} PRIVATE ${TW_LIBRARY_PCH})
  endif()
endfunction()

set(TW_LIBRARY_PCH <string> <string_view> <vector> <optional> <filesystem> <chrono> <memory>
    <functional> <algorithm> <mutex> <thread> <system_error> <array> <map> <utility> <cstdint>
    <cstddef> <cstring>)

# A shipped program: on Windows a GUI-subsystem executable with a Unicode
# entry point under its product file name; on Linux as it is.
function(tw_program target windows_name)
  if(WIN32)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${windows_name}")
    target_link_options(${target} PRIVATE ${TW_WINDOWS_PROGRAM_FLAGS})
  endif()
endfunction()
