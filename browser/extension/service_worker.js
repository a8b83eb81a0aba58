// One native host connection for each object a page creates, for the pages the machine's site
// list names (machine_sites.js) and within the bounds admission.js sets. The first message to the host is
// written here, with the page's origin as the browser reports it; the page's own messages can only
// put properties and call methods, never name an origin.
import {Admission, ORIGIN_NOT_ALLOWED} from "./admission.js";
import {HOST, closedReason} from "./native_host.js";
import {MachineSites} from "./machine_sites.js";

const PAGE_FIELDS = ["id", "put", "call"];
const EVERY_PAGE = ["http://*/*", "https://*/*"];  // the content script's pages in the manifest
const NO_TAB = -1;

const admission = new Admission();
const machineSites = new MachineSites(() => admission.forgetRefusals());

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

// The page's host, which is told the origin first; null when the browser has none to start.
function startHost(page, origin, tab) {
  let host;
  try {
    host = chrome.runtime.connectNative(HOST);
  } catch (error) {
    refuse(page, "host not installed");
    return null;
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
    if (!answered && answer.error === ORIGIN_NOT_ALLOWED) {
      admission.refused(origin);
      machineSites.outdated();
    }
    answered = true;
    page.postMessage(answer);
  });
  host.onDisconnect.addListener(() => {
    end();
    page.postMessage({error: closedReason(host, answered)});
    page.disconnect();
  });
  // The page went (closed, reloaded, navigated): the host ends and lets go of its port.
  page.onDisconnect.addListener(() => {
    end();
    host.disconnect();
  });
  host.postMessage({origin});
  return host;
}

chrome.runtime.onConnect.addListener((page) => {
  if (page.name !== "torvadex" || page.sender.id !== chrome.runtime.id || !page.sender.origin) {
    page.disconnect();
    return;
  }
  const origin = page.sender.origin;
  const tab = page.sender.tab ? page.sender.tab.id : NO_TAB;
  // The site list may have to be asked of the host first. Meanwhile what the page sends waits
  // (torvadex.js sends nothing before its open is answered).
  let host = null;
  let gone = false;
  const early = [];
  page.onMessage.addListener((message) => {
    if (host) host.postMessage(pageRequest(message));
    else early.push(pageRequest(message));
  });
  page.onDisconnect.addListener(() => { gone = true; });
  machineSites.refusal(origin).then((listed) => {
    if (gone) return;
    const refusal = listed || admission.refusal(origin, tab);
    if (refusal) {
      refuse(page, refusal);
      return;
    }
    host = startHost(page, origin, tab);
    for (const request of host ? early : []) host.postMessage(request);
  });
});

// The manifest's content script reaches the pages that load once the extension is there. Pages
// that were loading before (the browser's first page when a policy installs the extension, or
// when Chromium loads an unpacked one, as the browser starts) get it when it is installed; it
// greets them, and torvadex.js asks again for the objects it waits for.
chrome.runtime.onInstalled.addListener(async () => {
  for (const tab of await chrome.tabs.query({url: EVERY_PAGE})) {
    chrome.scripting.executeScript({target: {tabId: tab.id, allFrames: true}, files: ["content_script.js"]})
        .catch(() => {});  // a page the extension may not enter
  }
});

// The diagnostics page asks which list the opens are judged by; no page's content script may.
chrome.runtime.onMessage.addListener((message, sender, respond) => {
  if (sender.id !== chrome.runtime.id || !sender.url || !sender.url.startsWith(chrome.runtime.getURL("")) ||
      message !== "sites") {
    return false;
  }
  machineSites.current().then(respond);
  return true;
});

// Support staff open the diagnostics page from the extension's button.
chrome.action.onClicked.addListener(() => chrome.tabs.create({url: chrome.runtime.getURL("diagnostics.html")}));
