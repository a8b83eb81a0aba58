// Added to the browser example (examples/counter-browser.html) as the test serves it: runs the
// counter flow as the teller's click does and reports what the teller was told to /result.
"use strict";
(async () => {
  const MAX_ATTEMPTS = 5;
  const attempt = Number(new URLSearchParams(location.search).get("attempt") || "1");
  const outcome = await serveCustomer();
  const message = document.getElementById("message").innerText;
  // An extension loaded after this document started has no script in it: load the page again.
  if (message.includes("extension not installed") && attempt < MAX_ATTEMPTS) {
    location.search = "?attempt=" + (attempt + 1);
    return;
  }
  fetch("/result", {method: "POST", body: JSON.stringify({outcome, message})});
})();
