// Added to the browser example (examples/counter-browser.html) as the test serves it: runs the
// counter flow as the teller's click does and reports what the teller was told to /result.
"use strict";
(async () => {
  const outcome = await serveCustomer();
  const message = document.getElementById("message").innerText;
  fetch("/result", {method: "POST", body: JSON.stringify({outcome, message})});
})();
