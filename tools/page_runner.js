// Runs a page script under the script host so that an error the script does not catch ends the
// run with exit code 1 and a line saying what and where; the host alone says nothing and exits
// with 0. The script runs in a script engine of its own beside this one, with this host's
// WScript, so WScript.Echo, WScript.Quit and WScript.Arguments (the arguments after this
// runner's name) work as they do for a script run directly. Its path comes in the environment.
//   set TORVADEX_PAGE_SCRIPT=<script.js or script.vbs>
//   cscript //nologo page_runner.js [script arguments...]
var SCRIPT_FAILED = 1;
var NOT_RUN = 2;
var FOR_READING = 1;

function hex32(number) {
  var text = (number < 0 ? number + 0x100000000 : number).toString(16).toUpperCase();
  while (text.length < 8) text = "0" + text;
  return text;
}

// "demo.js(3, 16): Object expected (Microsoft JScript runtime error, code 800A138F)", and the
// line's text when the engine gives it.
function describe(name, error) {
  var where = name + "(" + error.Line + ", " + (error.Column + 1) + "): ";
  var source = error.Source ? error.Source + ", " : "";
  var description = error.Description || "an error without a description";
  var text = where + description + " (" + source + "code " + hex32(error.Number) + ")";
  return error.Text ? text + "\n    " + error.Text : text;
}

function run() {
  var path = new ActiveXObject("WScript.Shell").Environment("PROCESS").Item("TORVADEX_PAGE_SCRIPT");
  var name = path.replace(/^.*[\\\/]/, "");
  var source;
  try {
    source = new ActiveXObject("Scripting.FileSystemObject").OpenTextFile(path, FOR_READING).ReadAll();
  } catch (e) {
    WScript.Echo("cannot read the page script '" + path + "': " + e.description);
    return NOT_RUN;
  }
  var engine = new ActiveXObject("MSScriptControl.ScriptControl");
  engine.Language = /\.vbs$/i.test(path) ? "VBScript" : "JScript";
  engine.AllowUI = false;
  engine.Timeout = -1;  // a page may wait for the cardholder as long as it likes
  engine.AddObject("WScript", WScript, false);
  try {
    engine.AddCode(source);
  } catch (e) {
    WScript.Echo(describe(name, engine.Error));
    return SCRIPT_FAILED;
  }
  return 0;
}

// An error here would end this runner as silently as the host ends a script.
var status;
try {
  status = run();
} catch (e) {
  WScript.Echo("the page runner failed: " + e.description);
  status = NOT_RUN;
}
WScript.Quit(status);
