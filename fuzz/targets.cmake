# The fuzz targets: every fuzz_<name>.cpp of this folder. Each needs its seed
# corpus in corpus/<name> and every corpus folder its target; the configure
# step stops otherwise. Included by the top level too, so that every build
# checks it, not only the fuzz build.
file(GLOB tw_fuzz_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp")
file(GLOB tw_fuzz_corpora LIST_DIRECTORIES true CONFIGURE_DEPENDS
     "${CMAKE_CURRENT_LIST_DIR}/corpus/*")
set(TW_FUZZ_TARGETS)
foreach(source IN LISTS tw_fuzz_sources)
  get_filename_component(name "${source}" NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" name "${name}")
  if(NOT IS_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}/corpus/${name}")
    message(FATAL_ERROR "fuzz target ${name} has no seed corpus: add fuzz/corpus/${name}/")
  endif()
  list(APPEND TW_FUZZ_TARGETS ${name})
endforeach()
foreach(dir IN LISTS tw_fuzz_corpora)
  get_filename_component(name "${dir}" NAME)
  if(NOT name IN_LIST TW_FUZZ_TARGETS)
    message(FATAL_ERROR "fuzz/corpus/${name} belongs to no target: fuzz/fuzz_${name}.cpp is missing")
  endif()
endforeach()
