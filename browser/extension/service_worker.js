// One native host connection for each object a page creates, within the bounds admission.js
// sets. The first message to the host is written here, with the page's origin as the browser
// reports it; the page's own messages can only put properties and call methods, never name an
// origin.
import {Admission, ORIGIN_NOT_ALLOWED, contentScriptMatches} from "./admission.js";
import {HOST, closedReason} from "./native_host.js";

const PAGE_FIELDS = ["id", "put", "call"];
const CONTENT_SCRIPT = "torvadex";
const NO_TAB = -1;

const admission = new Admission();

function pageRequest(message) {
  const request = {};
  if (message === null || typeof message !== "object") return request;
  for (const field of PAGE_FIELDS) {
    if (Object.prototype.hasOwnProperty.call(message, field)) request[field] = message[field];
  }
  return request;
}

function refuse(page, error) {
  page.postMessage({error});
  page.disconnect();
}

chrome.runtime.onConnect.addListener((page) => {
  if (page.name !== "torvadex" || page.sender.id !== chrome.runtime.id || !page.sender.origin) {
    page.disconnect();
    return;
  }
  const origin = page.sender.origin;
  const tab = page.sender.tab ? page.sender.tab.id : NO_TAB;
  const refusal = admission.refusal(origin, tab);
  if (refusal) {
    refuse(page, refusal);
    return;
  }
  let host;
  try {
    host = chrome.runtime.connectNative(HOST);
  } catch (error) {
    refuse(page, "host not installed");
    return;
  }
  admission.started(tab);
  let answered = false;
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    admission.ended(tab);
  };
  host.onMessage.addListener((answer) => {
    if (!answered && answer.error === ORIGIN_NOT_ALLOWED) admission.refused(origin);
    answered = true;
    page.postMessage(answer);
  });
  host.onDisconnect.addListener(() => {
    end();
    page.postMessage({error: closedReason(host, answered)});
    page.disconnect();
  });
  page.onMessage.addListener((message) => host.postMessage(pageRequest(message)));
  // The page went (closed, reloaded, navigated): the host ends and lets go of its port.
  page.onDisconnect.addListener(() => {
    end();
    host.disconnect();
  });
  host.postMessage({origin});
});

// The content script runs where the deployer's policy for the extension says the counter pages
// are, and on every page when it names none.
async function registerContentScript() {
  let sites;
  try {
    sites = (await chrome.storage.managed.get("AllowedSites")).AllowedSites;
  } catch (error) {
    sites = undefined;  // no policy for the extension
  }
  const matches = contentScriptMatches(sites);
  await chrome.scripting.unregisterContentScripts();
  if (matches.length === 0) return;
  await chrome.scripting.registerContentScripts([{id: CONTENT_SCRIPT, matches, js: ["content_script.js"],
                                                  runAt: "document_start", allFrames: true}]);
}

chrome.runtime.onInstalled.addListener(registerContentScript);
chrome.runtime.onStartup.addListener(registerContentScript);
chrome.storage.onChanged.addListener((changes, area) => {
  if (area === "managed") registerContentScript();
});

// Support staff open the diagnostics page from the extension's button.
chrome.action.onClicked.addListener(() => chrome.tabs.create({url: chrome.runtime.getURL("diagnostics.html")}));
