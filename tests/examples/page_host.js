// What the browser-like host adds to the script of counter.html: a document with the message
// element, the port numbers of the test's devices, a shorter wait, and main, whose result is
// the host's exit code: serveCustomer's outcome, or 10 when the page handed on no PIN block.
var document = {
  message: { innerText: "" },
  getElementById: function (id) { return id == "message" ? this.message : null; }
};
var handedOn = "";
function sendToHost(account, pinBlock) {
  handedOn = pinBlock;
}
function main(readerPort) {
  READER_PORT = readerPort;
  PAD_PORT = readerPort + 1;
  CUSTOMER_SECONDS = 5;
  var outcome = serveCustomer();
  if (outcome == DONE && !/^[0-9A-F]{16}$/.test(handedOn)) return 10;
  if (document.message.innerText == "") return 11;
  return outcome;
}
