// One native host connection for each object a page creates, for the pages the extension's policy
// names (site_policy.js) and within the bounds admission.js sets. The first message to the host is
// written here, with the page's origin as the browser reports it; the page's own messages can only
// put properties and call methods, never name an origin.
import {Admission, ORIGIN_NOT_ALLOWED} from "./admission.js";
import {HOST, closedReason} from "./native_host.js";
import {admits, readSitePolicy} from "./site_policy.js";

const PAGE_FIELDS = ["id", "put", "call"];
const EVERY_PAGE = ["http://*/*", "https://*/*"];  // the content script's pages in the manifest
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
    if (!answered && answer.error === ORIGIN_NOT_ALLOWED) admission.refused(origin);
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
  // The policy is read for each open, so a page loaded after it changed is judged by the new one.
  // Meanwhile what the page sends waits (torvadex.js sends nothing before its open is answered).
  let host = null;
  let gone = false;
  const early = [];
  page.onMessage.addListener((message) => {
    if (host) host.postMessage(pageRequest(message));
    else early.push(pageRequest(message));
  });
  page.onDisconnect.addListener(() => { gone = true; });
  readSitePolicy().then((policy) => {
    if (gone) return;
    const refusal = admits(policy, origin) ? admission.refusal(origin, tab) : ORIGIN_NOT_ALLOWED;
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

// Support staff open the diagnostics page from the extension's button.
chrome.action.onClicked.addListener(() => chrome.tabs.create({url: chrome.runtime.getURL("diagnostics.html")}));
