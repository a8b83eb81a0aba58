# The three key values that the pads in the field hold or are given, turned into the one header
# where they exist in the code (see KEYS.md). Used by pinpad/CMakeLists.txt and by the build
# checks in tests/pinpad; none of this prints a key value.

# The key text as a brace list of character codes, so that no quoting or escaping of the value
# can change what the compiler sees.
function(torvadex_key_initializer setting value length out)
  string(LENGTH "${value}" actual)
  if(NOT actual EQUAL length)
    message(FATAL_ERROR "${setting} must be exactly ${length} characters long")
  endif()
  if(NOT value MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${setting} may hold only printable ASCII characters")
  endif()
  string(HEX "${value}" hex)
  string(REGEX REPLACE "(..)" "0x\\1, " codes "${hex}")
  set(${out} "{${codes}0}" PARENT_SCOPE)
endfunction()

# Writes the header from the template; an empty double-length setting means the default master
# key written twice. Refuses values of the wrong length.
function(torvadex_generate_key_configuration template output)
  set(double_key "${TORVADEX_DEFAULT_MASTER_KEY_DOUBLE}")
  if(double_key STREQUAL "")
    set(double_key "${TORVADEX_DEFAULT_MASTER_KEY}${TORVADEX_DEFAULT_MASTER_KEY}")
  endif()
  torvadex_key_initializer(TORVADEX_DEFAULT_MASTER_KEY "${TORVADEX_DEFAULT_MASTER_KEY}" 8
                           TORVADEX_DEFAULT_MASTER_KEY_CODES)
  torvadex_key_initializer(TORVADEX_DEFAULT_MASTER_KEY_DOUBLE "${double_key}" 16
                           TORVADEX_DEFAULT_MASTER_KEY_DOUBLE_CODES)
  torvadex_key_initializer(TORVADEX_SESSION_MASTER_KEY_TRIPLE "${TORVADEX_SESSION_MASTER_KEY_TRIPLE}" 24
                           TORVADEX_SESSION_MASTER_KEY_TRIPLE_CODES)
  configure_file(${template} ${output} @ONLY)
endfunction()
