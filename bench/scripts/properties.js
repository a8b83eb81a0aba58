// Property put and get through IDispatch from JScript: the control's number iTimeOut, spelled as
// the type library has it and in lower case, and its text cAccount, against the same put and get
// of a value under a key of Scripting.Dictionary's Item (the property of another automation
// object that pages use to keep values) in the same script, rounds alternating.
//   cscript //nologo properties.js <count> <rounds>
// Prints jscript_<exact|other|text>_ratio=<control time / Dictionary time>, medians of the rounds.
var count = parseInt(WScript.Arguments(0), 10);
var rounds = parseInt(WScript.Arguments(1), 10);
var pad = new ActiveXObject("Torvadex.vadex");
var dictionary = new ActiveXObject("Scripting.Dictionary");
var account = "6217001234567890128";
dictionary.Add("number", 0);
dictionary.Add("text", "");

function exact() {
  var x;
  for (var i = 0; i < count; i++) { pad.iTimeOut = 5; x = pad.iTimeOut; }
}
function other() {
  var x;
  for (var i = 0; i < count; i++) { pad.itimeout = 5; x = pad.itimeout; }
}
function text() {
  var x;
  for (var i = 0; i < count; i++) { pad.cAccount = account; x = pad.cAccount; }
}
function numberFloor() {
  var x;
  for (var i = 0; i < count; i++) { dictionary.Item("number") = 5; x = dictionary.Item("number"); }
}
function textFloor() {
  var x;
  for (var i = 0; i < count; i++) { dictionary.Item("text") = account; x = dictionary.Item("text"); }
}
function timed(work) {
  var start = new Date().getTime();
  work();
  return new Date().getTime() - start;
}
function median(values) {
  values.sort(function (a, b) { return a - b; });
  return values[Math.floor(values.length / 2)];
}

pad.cAccount = account;
if (pad.cAccount !== account) {
  WScript.Echo("the text read back is not the text put");
  WScript.Quit(1);
}
var exactRatios = [], otherRatios = [], textRatios = [];
for (var r = 0; r < rounds; r++) {
  var f = timed(numberFloor);
  exactRatios.push(timed(exact) / f);
  otherRatios.push(timed(other) / timed(numberFloor));
  textRatios.push(timed(text) / timed(textFloor));
}
WScript.Echo("jscript_exact_ratio=" + median(exactRatios).toFixed(3));
WScript.Echo("jscript_other_ratio=" + median(otherRatios).toFixed(3));
WScript.Echo("jscript_text_ratio=" + median(textRatios).toFixed(3));
