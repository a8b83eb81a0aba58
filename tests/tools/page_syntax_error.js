// A page script that does not compile: nothing of it runs.
WScript.Echo("never shown");
var status = (1 + ;
