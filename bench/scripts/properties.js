// Property put and get through IDispatch from JScript: the control's iTimeOut, spelled as the
// type library has it and in lower case, against Scripting.Dictionary's CompareMode (a plain
// number property of another automation object) in the same script, rounds alternating.
//   cscript //nologo properties.js <count> <rounds>
// Prints jscript_<exact|other>_ratio=<control time / Dictionary time>, medians of the rounds.
var count = parseInt(WScript.Arguments(0), 10);
var rounds = parseInt(WScript.Arguments(1), 10);
var pad = new ActiveXObject("Torvadex.vadex");
var dictionary = new ActiveXObject("Scripting.Dictionary");

function exact() {
  var x;
  for (var i = 0; i < count; i++) { pad.iTimeOut = 5; x = pad.iTimeOut; }
}
function other() {
  var x;
  for (var i = 0; i < count; i++) { pad.itimeout = 5; x = pad.itimeout; }
}
function floor() {
  var x;
  for (var i = 0; i < count; i++) { dictionary.CompareMode = 1; x = dictionary.CompareMode; }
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

var exactRatios = [], otherRatios = [];
for (var r = 0; r < rounds; r++) {
  var f = timed(floor);
  exactRatios.push(timed(exact) / f);
  otherRatios.push(timed(other) / timed(floor));
}
WScript.Echo("jscript_exact_ratio=" + median(exactRatios).toFixed(3));
WScript.Echo("jscript_other_ratio=" + median(otherRatios).toFixed(3));
