# Every library folder collects its own sources, so adding a file needs no
# CMake edit. Files ending in _posix / _windows are picked for their platform.
function(tw_folder_sources out dir)
  file(GLOB files CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER files EXCLUDE REGEX "/main\\.cpp$")
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One static library per folder, named tw_<name>.
function(tw_library name dir)
  tw_folder_sources(srcs "${dir}")
  add_library(tw_${name} STATIC ${srcs})
  target_include_directories(tw_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(tw_${name} PUBLIC ${ARGN})
endfunction()
