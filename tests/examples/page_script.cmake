# Writes OUT: the script of the page PAGE (its one inline script element) followed by HOST, the
# host's additions, as the browser-like host runs it.
file(READ ${PAGE} page)
string(REGEX MATCH "<script type=\"text/javascript\">(.*)</script>" found "${page}")
if(NOT found)
  message(FATAL_ERROR "page_script: no inline script in ${PAGE}")
endif()
file(READ ${HOST} host)
file(WRITE ${OUT} "${CMAKE_MATCH_1}\n${host}")
