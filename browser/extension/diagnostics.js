// The diagnostics page for support staff: whether torvadex-host is installed and answers, the
// policy it read, the pages the extension's own policy lets it serve, and the probe's checks on a
// port the policy allows. It shows the host's own words; the host never sends a secret on this
// connection.
import {HOST, closedReason} from "./native_host.js";
import {readSitePolicy} from "./site_policy.js";

const show = (id, text) => { document.getElementById(id).textContent = text; };
const listed = (values, none) => (values === null ? none : values.length === 0 ? "none" : values.join(", "));

const host = chrome.runtime.connectNative(HOST);
const form = document.getElementById("check");
const button = form.querySelector("button");
let answered = false;
let nextId = 1;

host.onMessage.addListener((message) => {
  if (message.diagnostics) {
    answered = true;
    const {version, policy} = message.diagnostics;
    show("host", "installed and answering (torvadex-host " + version + ")");
    show("sites", policy ? listed(policy.AllowedSites, "none (no site list)") : "none: the host found no policy it trusts");
    show("ports", policy ? listed(policy.AllowedComPorts, "any (no port list)") : "none");
    button.disabled = false;
  } else if (message.check) {
    show("outcome", message.check.join("\n"));
    button.disabled = false;
  } else if (message.error) {
    show("outcome", message.error);
    button.disabled = false;
  }
  document.body.dataset.state = "answered";
});
host.onDisconnect.addListener(() => {
  show("host", closedReason(host, answered));
  button.disabled = true;
  document.body.dataset.state = "closed";
});
host.postMessage({diagnostics: true});

readSitePolicy().then(({sites, malformed}) => {
  show("extension-sites", malformed ? "none: its policy is malformed (AllowedSites is not a list of texts)"
                                    : listed(sites, "every http and https page (its policy names no sites)"));
});

form.addEventListener("submit", (event) => {
  event.preventDefault();
  button.disabled = true;
  show("outcome", "checking…");
  host.postMessage({id: nextId++, check: Number(document.getElementById("port").value)});
});
