# Generates the key header from the given settings, as the build does; run with cmake -P.
#   -DSOURCE_DIR=<project> -DOUTPUT=<header> -DTORVADEX_...=<value>
#   -DEXPECT_DOUBLE=<16 characters>: also check the double-length key that the header holds.
include(${SOURCE_DIR}/pinpad/key_configuration.cmake)
torvadex_generate_key_configuration(${SOURCE_DIR}/pinpad/key_configuration.h.in ${OUTPUT})
if(DEFINED EXPECT_DOUBLE)
  torvadex_key_initializer(EXPECT_DOUBLE "${EXPECT_DOUBLE}" 16 expected)
  file(READ ${OUTPUT} header)
  string(FIND "${header}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the double-length key is not the expected one")
  endif()
endif()
