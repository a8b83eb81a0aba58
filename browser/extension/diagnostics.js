// The diagnostics page for support staff: whether torvadex-host is installed and answers, the
// policy it read, the PIN pad keys installed (by their check values, all the host sends of a
// key) and whether the build uses the public test keys, the site list the extension judges opens
// by (learnt from the host, as it was when last asked), and the probe's checks on a port the
// policy allows. It shows the host's own words; the host never sends a secret on this connection.
import {HOST, closedReason} from "./native_host.js";

const show = (id, text) => { document.getElementById(id).textContent = text; };
const listed = (values, none) => (values === null ? none : values.length === 0 ? "none" : values.join(", "));

// One line a key: its check value, or that it is missing and what stands in for it.
const keyLines = ({keys, keysProblem, publicTestKeys}) => {
  const lines = Object.entries(keys).map(([name, {installed, checkValue}]) =>
    name + ": " + (installed ? "check value " + checkValue
                             : publicTestKeys.includes(name) ? "not installed (the public test key stands in)"
                                                             : "not installed"));
  if (keysProblem) lines.push("the key store could not be read in full: " + keysProblem);
  return lines.join("\n");
};

const showTestKeys = ({testKeys}) => {
  const notice = document.getElementById("test-keys");
  notice.hidden = !testKeys;
  notice.textContent = testKeys ? "test keys: this is a build for tests, which uses the public test key of " +
                                  "every PIN pad key not installed. Not for a bank's counter." : "";
};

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
    show("keys", keyLines(message.diagnostics));
    showTestKeys(message.diagnostics);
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

chrome.runtime.sendMessage("sites").then(({sites, learntAt, error}) => {
  show("extension-sites", error ? "unknown: " + error
                                : listed(sites, "none: the host found no policy it trusts") + " (the host's list at " +
                                  new Date(learntAt).toLocaleTimeString() + ")");
});

form.addEventListener("submit", (event) => {
  event.preventDefault();
  button.disabled = true;
  show("outcome", "checking…");
  host.postMessage({id: nextId++, check: Number(document.getElementById("port").value)});
});
