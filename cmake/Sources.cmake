# Every library folder collects its own sources (sub-folders included), so
# adding a file needs no CMake edit. Files ending in _posix / _windows are
# picked for their platform.
function(tw_folder_sources out dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER files EXCLUDE REGEX "/main\\.cpp$")
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_posix\\.cpp$")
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
endfunction()

# A shipped program: on Windows a GUI-subsystem executable with a Unicode
# entry point under its product file name; on Linux as it is.
function(tw_program target windows_name)
  if(WIN32)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${windows_name}")
    target_link_options(${target} PRIVATE ${TW_WINDOWS_PROGRAM_FLAGS})
  endif()
endfunction()
