# The package registry's base address for the setup program: -DTW_NPM_REGISTRY
# when given, else the build machine's `npm config get registry`. The setup
# program trusts what it downloads only as far as the integrity digest in the
# registry's answer, so that answer must come over https: anything else stops
# the configure step here rather than every installation later. The address
# is compiled into the shipped program, so it must be a plain
# https://host[:port][/path].
#
# Run as a script (cmake [-DTW_NPM_REGISTRY=...] -P registry.cmake) it prints
# the address it would use.

if(NOT DEFINED TW_NPM_COMMAND)
  set(TW_NPM_COMMAND npm)
endif()

function(tw_registry_address out given)
  set(value "${given}")
  set(origin "TW_NPM_REGISTRY")
  if(value STREQUAL "")
    set(origin "`npm config get registry`")
    execute_process(COMMAND ${TW_NPM_COMMAND} config get registry
                    OUTPUT_VARIABLE value RESULT_VARIABLE status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(value "")
    endif()
  endif()
  string(REGEX REPLACE "/+$" "" value "${value}")
  # https://host[:port][/path] and nothing else: the address is compiled into
  # the shipped program, so no user:password@, no spaces, no ?query or
  # #fragment. The host is a name or a bracketed IPv6 literal.
  set(host "([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])")
  set(path "(/[A-Za-z0-9._~%+,=:@/-]*)?")
  set(port_ok TRUE)
  if(value MATCHES "^https://${host}:([0-9]+)")
    string(REGEX REPLACE "^0+" "" port "${CMAKE_MATCH_3}")
    if(port STREQUAL "" OR port GREATER 65535)
      set(port_ok FALSE)
    endif()
  endif()
  if(NOT value MATCHES "^https://${host}(:[0-9]+)?${path}$" OR NOT port_ok)
    if(value STREQUAL "")
      set(got "no address")
    else()
      set(got "\"${value}\"")
    endif()
    message(FATAL_ERROR
      "The setup program needs the npm registry's https address, https://host[:port][/path] "
      "without user information, spaces, query or fragment, but ${origin} gave ${got}.\n"
      "Set it for npm with `npm config set registry https://<registry>/`, or configure with "
      "-DTW_NPM_REGISTRY=https://<registry>/.")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tw_registry_address(address "${TW_NPM_REGISTRY}")
  message("${address}")
endif()
