// Added to a copy of the extension by the browser test: once the diagnostics page has its answer
// from the host it asks for a check of one port and sends what the page shows to the test.
const until = (done) => new Promise((resolve) => {
  const timer = setInterval(() => { if (done()) { clearInterval(timer); resolve(); } }, 50);
});
const text = (id) => document.getElementById(id).textContent;

await until(() => document.body.dataset.state && text("extension-sites") !== "—");
const notice = document.getElementById("test-keys");
const shown = {host: text("host"), sites: text("sites"), ports: text("ports"), extensionSites: text("extension-sites"),
               keys: text("keys"), testKeys: notice.hidden ? "" : notice.textContent};
if (document.body.dataset.state === "answered") {
  document.getElementById("port").value = "CHECK_PORT";
  document.querySelector("#check button").click();
  await until(() => text("outcome") !== "" && text("outcome") !== "checking…");
  shown.outcome = text("outcome");
}
fetch("REPORT_URL", {method: "POST", mode: "no-cors", body: JSON.stringify(shown)});
