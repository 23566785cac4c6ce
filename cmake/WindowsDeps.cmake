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

tw_static_lib(ZLIB::ZLIB "${_mingw}/lib/libz.a")
tw_static_lib(CURL::libcurl "${TW_WINDOWS_DEPS}/lib/libcurl.a"
  ZLIB::ZLIB ws2_32 crypt32 secur32 bcrypt advapi32)
set_property(TARGET CURL::libcurl PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
tw_static_lib(PkgConfig::RE2 "${TW_WINDOWS_DEPS}/lib/libre2.a" Threads::Threads)
tw_static_lib(PNG::PNG "${TW_WINDOWS_DEPS}/lib/libpng16.a" ZLIB::ZLIB)
tw_static_lib(JPEG::JPEG "${TW_WINDOWS_DEPS}/lib/libjpeg.a")
tw_static_lib(LibArchive::LibArchive "${TW_WINDOWS_DEPS}/lib/libarchive_static.a" ZLIB::ZLIB bcrypt)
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
