# Writes OUT: the IDL file IDL with one member more, which no reference documents.
file(READ ${IDL} idl)
string(REPLACE "    [id(35)" "    [id(37), helpstring(\"A member nobody documented\")] HRESULT Undocumented();\n    [id(35)" doctored "${idl}")
if(doctored STREQUAL idl)
  message(FATAL_ERROR "add_undocumented_member: no member with DISPID 35 in ${IDL}")
endif()
file(WRITE ${OUT} "${doctored}")
