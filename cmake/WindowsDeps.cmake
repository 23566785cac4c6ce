# The libraries of the Windows build: built by scripts/windows/build-deps
# into TW_WINDOWS_DEPS and linked statically, so the programs need no DLL
# beyond those that ship with Windows. The targets carry the names the Linux
# build gets from find_package, so the folders' CMake files stay the same.
set(TW_WINDOWS_DEPS "${PROJECT_SOURCE_DIR}/build-windows/deps" CACHE PATH
    "Prefix of the Windows libraries (scripts/windows/build-deps)")
if(NOT EXISTS "${TW_WINDOWS_DEPS}/lib/libcurl.a")
  message(FATAL_ERROR "Windows libraries missing: run scripts/windows/build-deps ${TW_WINDOWS_DEPS}")
endif()
set(_mingw /usr/x86_64-w64-mingw32)

function(tw_static_lib name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${TW_WINDOWS_DEPS}/include")
  if(ARGN)
    set_property(TARGET ${name} PROPERTY INTERFACE_LINK_LIBRARIES ${ARGN})
  endif()
endfunction()

# DLLs outside the KnownDLLs list are looked up in the program's own folder
# first when they are imported statically, before any of our code runs: a
# bcrypt.dll planted beside the downloaded setup program would run. Their
# imports go through delay-import libraries instead (tw_delay::<name>), which
# load each DLL at its first call, after the entry point has restricted the
# search to System32 (platform/entry_windows.cpp). The libraries are made
# from MinGW's own import libraries: every function they name.
find_program(TW_MINGW_NM x86_64-w64-mingw32-nm REQUIRED)
find_program(TW_MINGW_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
function(tw_delay_import name dll)
  set(implib "${_mingw}/lib/lib${name}.a")
  set(dir "${CMAKE_BINARY_DIR}/delay-import")
  set(out "${dir}/lib${name}_delay.a")
  if(NOT EXISTS "${out}" OR "${implib}" IS_NEWER_THAN "${out}")
    file(MAKE_DIRECTORY "${dir}")
    execute_process(COMMAND "${TW_MINGW_NM}" "${implib}" OUTPUT_VARIABLE syms
                    COMMAND_ERROR_IS_FATAL ANY)
    # A function has a thunk ("T name") beside its import slot.
    string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@]*" thunks "${syms}")
    set(def "LIBRARY ${dll}\nEXPORTS\n")
    foreach(t ${thunks})
      string(REGEX REPLACE "^[0-9a-f]+ T " "" fn "${t}")
      if(NOT fn MATCHES "^(__|_head|_IMPORT)")
        string(APPEND def "${fn}\n")
      endif()
    endforeach()
    file(WRITE "${dir}/${name}.def" "${def}")
    execute_process(COMMAND "${TW_MINGW_DLLTOOL}" --input-def "${dir}/${name}.def"
                    --dllname ${dll} --output-delaylib "${out}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(tw_delay::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(tw_delay::${name} PROPERTIES IMPORTED_LOCATION "${out}")
endfunction()
tw_delay_import(bcrypt bcrypt.dll)
tw_delay_import(crypt32 crypt32.dll)

tw_static_lib(ZLIB::ZLIB "${_mingw}/lib/libz.a")
tw_static_lib(CURL::libcurl "${TW_WINDOWS_DEPS}/lib/libcurl.a"
  ZLIB::ZLIB ws2_32 tw_delay::crypt32 secur32 tw_delay::bcrypt advapi32)
set_property(TARGET CURL::libcurl PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
tw_static_lib(PkgConfig::RE2 "${TW_WINDOWS_DEPS}/lib/libre2.a" Threads::Threads)
tw_static_lib(PNG::PNG "${TW_WINDOWS_DEPS}/lib/libpng16.a" ZLIB::ZLIB)
tw_static_lib(JPEG::JPEG "${TW_WINDOWS_DEPS}/lib/libjpeg.a")
tw_static_lib(LibArchive::LibArchive "${TW_WINDOWS_DEPS}/lib/libarchive_static.a" ZLIB::ZLIB
  tw_delay::bcrypt)
set_property(TARGET LibArchive::LibArchive PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC)

# find_package() calls in the folders then find these same static files and
# keep the targets above.
set(ZLIB_LIBRARY "${_mingw}/lib/libz.a" CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR "${_mingw}/include" CACHE PATH "")
set(PNG_LIBRARY "${TW_WINDOWS_DEPS}/lib/libpng16.a" CACHE FILEPATH "")
set(PNG_PNG_INCLUDE_DIR "${TW_WINDOWS_DEPS}/include" CACHE PATH "")
set(JPEG_LIBRARY "${TW_WINDOWS_DEPS}/lib/libjpeg.a" CACHE FILEPATH "")
set(JPEG_INCLUDE_DIR "${TW_WINDOWS_DEPS}/include" CACHE PATH "")
set(LibArchive_LIBRARY "${TW_WINDOWS_DEPS}/lib/libarchive_static.a" CACHE FILEPATH "")
set(LibArchive_INCLUDE_DIR "${TW_WINDOWS_DEPS}/include" CACHE PATH "")

# Boost, header-only, from a folder that holds nothing but Debian's boost.
add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${TW_WINDOWS_DEPS}/boost-include"
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock"
  INTERFACE_COMPILE_DEFINITIONS "BOOST_ALL_NO_LIB;BOOST_ASIO_NO_DEPRECATED")
# Boost's headers are found through -isystem so their warnings stay quiet.
set_property(TARGET Boost::headers PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
  "${TW_WINDOWS_DEPS}/boost-include")

# GCC 12 reports impossible overlaps inside libstdc++'s string copies when
# optimising for this target (a known false positive).
add_compile_options(-Wno-restrict)

# Every program: static runtime, GUI subsystem, Unicode entry point.
add_link_options(-static -static-libgcc -static-libstdc++)
# Narrow text is UTF-8: the multibyte conversions of src/platform take the C
# runtime's place. Naming them undefined up front makes the linker take them
# from the first library that has them, ours.
foreach(fn mbrtowc mbrlen mbsrtowcs wcrtomb wcsrtombs)
  add_link_options(-Wl,-u,${fn})
endforeach()
# Shipped programs carry no symbols or debug sections.
set(TW_WINDOWS_PROGRAM_FLAGS -mwindows -municode -s)
