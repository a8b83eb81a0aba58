# The three key values that the pads in the field hold or are given, turned into the one header
# where they exist in the code (see KEYS.md). Used by pinpad/CMakeLists.txt and by the build
# checks in tests/pinpad; none of this prints a key value.

# The public values that let the build, the tests and the simulator run. A deployment build
# refuses them when TORVADEX_REFUSE_DEFAULT_KEYS is on.
set(TORVADEX_PUBLIC_MASTER_KEY "TVDXMK01")
set(TORVADEX_PUBLIC_SESSION_MASTER_KEY_TRIPLE "KQZW_7TRP_VAULTBOXMNQRSX")

# Refuses a value of the wrong length or with anything but what pattern allows; never shows it.
function(torvadex_check_key_form setting value length units allowed pattern)
  string(LENGTH "${value}" actual)
  if(NOT actual EQUAL length)
    message(FATAL_ERROR "${setting} must be exactly ${length} ${units} long")
  endif()
  if(NOT value MATCHES "${pattern}")
    message(FATAL_ERROR "${setting} may hold only ${allowed}")
  endif()
endfunction()

# The bytes of a key setting as lowercase hexadecimal, from its character form or its
# hexadecimal form (<setting>_HEX), whichever was given; both at once is refused, since one of
# them would be silently ignored. public is the character form's own default, which stands for
# "not given" when the hexadecimal form is set.
function(torvadex_key_bytes setting public length out)
  set(text "${${setting}}")
  set(hex "${${setting}_HEX}")
  if(NOT hex STREQUAL "")
    if(NOT text STREQUAL "${public}")
      message(FATAL_ERROR "set either ${setting} or ${setting}_HEX, not both")
    endif()
    math(EXPR digits "${length} * 2")
    torvadex_check_key_form(${setting}_HEX "${hex}" ${digits} "hexadecimal digits" "hexadecimal digits"
                            "^[0-9A-Fa-f]*$")
    string(TOLOWER "${hex}" hex)
    # The pad code takes each key as a terminated text of exactly its length.
    string(REGEX MATCH "^(..)*00" zero "${hex}")
    if(NOT zero STREQUAL "")
      message(FATAL_ERROR "${setting}_HEX may not hold the byte 00")
    endif()
    set(${out} "${hex}" PARENT_SCOPE)
    return()
  endif()
  torvadex_check_key_form(${setting} "${text}" ${length} "characters" "printable ASCII characters" "^[ -~]*$")
  string(HEX "${text}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The key bytes as a brace list of codes, so that no quoting or escaping of the value can change
# what the compiler sees.
function(torvadex_key_initializer hex out)
  string(REGEX REPLACE "(..)" "0x\\1, " codes "${hex}")
  set(${out} "{${codes}0}" PARENT_SCOPE)
endfunction()

# The settings (without TORVADEX_) whose key bytes are still the public defaults, as a list in out.
function(torvadex_public_keys_of master double triple out)
  string(HEX "${TORVADEX_PUBLIC_MASTER_KEY}" public_master)
  string(HEX "${TORVADEX_PUBLIC_SESSION_MASTER_KEY_TRIPLE}" public_triple)
  set(public "")
  foreach(check IN ITEMS "DEFAULT_MASTER_KEY|${master}|${public_master}"
                         "DEFAULT_MASTER_KEY_DOUBLE|${double}|${public_master}${public_master}"
                         "SESSION_MASTER_KEY_TRIPLE|${triple}|${public_triple}")
    string(REPLACE "|" ";" fields "${check}")
    list(GET fields 0 name)
    list(GET fields 1 bytes)
    list(GET fields 2 public_bytes)
    if(bytes STREQUAL public_bytes)
      list(APPEND public ${name})
    endif()
  endforeach()
  set(${out} "${public}" PARENT_SCOPE)
endfunction()

# Writes the header from the template; an empty double-length setting (in both forms) means the
# default master key written twice. Refuses values of the wrong length or characters, and, with
# TORVADEX_REFUSE_DEFAULT_KEYS, any key that is still its public value. Sets the global property
# TORVADEX_PUBLIC_KEYS to the settings that are.
function(torvadex_generate_key_configuration template output)
  torvadex_key_bytes(TORVADEX_DEFAULT_MASTER_KEY "${TORVADEX_PUBLIC_MASTER_KEY}" 8 master)
  if("${TORVADEX_DEFAULT_MASTER_KEY_DOUBLE}${TORVADEX_DEFAULT_MASTER_KEY_DOUBLE_HEX}" STREQUAL "")
    set(double "${master}${master}")
  else()
    torvadex_key_bytes(TORVADEX_DEFAULT_MASTER_KEY_DOUBLE "" 16 double)
  endif()
  torvadex_key_bytes(TORVADEX_SESSION_MASTER_KEY_TRIPLE "${TORVADEX_PUBLIC_SESSION_MASTER_KEY_TRIPLE}" 24 triple)

  torvadex_public_keys_of("${master}" "${double}" "${triple}" public)
  if(public AND TORVADEX_REFUSE_DEFAULT_KEYS)
    foreach(name IN LISTS public)
      message(SEND_ERROR "TORVADEX_${name} keeps its public default")
    endforeach()
    message(FATAL_ERROR "TORVADEX_REFUSE_DEFAULT_KEYS is on: set the keys of your pads (see pinpad/KEYS.md)")
  endif()
  # The release package refuses a build that holds a public key unless it is a test package.
  set_property(GLOBAL PROPERTY TORVADEX_PUBLIC_KEYS "${public}")

  torvadex_key_initializer("${master}" TORVADEX_DEFAULT_MASTER_KEY_CODES)
  torvadex_key_initializer("${double}" TORVADEX_DEFAULT_MASTER_KEY_DOUBLE_CODES)
  torvadex_key_initializer("${triple}" TORVADEX_SESSION_MASTER_KEY_TRIPLE_CODES)
  configure_file(${template} ${output} @ONLY)
endfunction()
