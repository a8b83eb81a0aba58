// One native host connection for each object a page creates. The first message to the host is
// written here, with the page's origin as the browser reports it; the page's own messages can
// only put properties and call methods, never name an origin.
import {HOST, closedReason} from "./native_host.js";

const PAGE_FIELDS = ["id", "put", "call"];

function pageRequest(message) {
  const request = {};
  if (message === null || typeof message !== "object") return request;
  for (const field of PAGE_FIELDS) {
    if (Object.prototype.hasOwnProperty.call(message, field)) request[field] = message[field];
  }
  return request;
}

chrome.runtime.onConnect.addListener((page) => {
  if (page.name !== "torvadex" || page.sender.id !== chrome.runtime.id || !page.sender.origin) {
    page.disconnect();
    return;
  }
  let answered = false;
  let host;
  try {
    host = chrome.runtime.connectNative(HOST);
  } catch (error) {
    page.postMessage({error: "host not installed"});
    page.disconnect();
    return;
  }
  host.onMessage.addListener((answer) => {
    answered = true;
    page.postMessage(answer);
  });
  host.onDisconnect.addListener(() => {
    page.postMessage({error: closedReason(host, answered)});
    page.disconnect();
  });
  page.onMessage.addListener((message) => host.postMessage(pageRequest(message)));
  // The page went (closed, reloaded, navigated): the host ends and lets go of its port.
  page.onDisconnect.addListener(() => host.disconnect());
  host.postMessage({origin: page.sender.origin});
});

// Support staff open the diagnostics page from the extension's button.
chrome.action.onClicked.addListener(() => chrome.tabs.create({url: chrome.runtime.getURL("diagnostics.html")}));
