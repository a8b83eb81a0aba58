// Carries a page's messages between the page's own window and the extension: one port to the
// service worker for each object the page creates. Only messages that the page posts to its own
// window are taken, and answers go back to that window alone.
"use strict";

const ports = new Map();  // channel -> port

function toPage(channel, message) {
  window.postMessage({torvadex: "answer", channel, message}, window.location.origin);
}

window.addEventListener("message", (event) => {
  if (event.source !== window || event.origin !== window.location.origin) return;
  const data = event.data;
  if (data === null || typeof data !== "object" || typeof data.channel !== "string") return;
  if (data.torvadex === "open" && !ports.has(data.channel)) {
    const port = chrome.runtime.connect({name: "torvadex"});
    ports.set(data.channel, port);
    port.onMessage.addListener((message) => toPage(data.channel, message));
    port.onDisconnect.addListener(() => {
      ports.delete(data.channel);
      toPage(data.channel, {closed: true});
    });
  } else if (data.torvadex === "request" && ports.has(data.channel)) {
    ports.get(data.channel).postMessage(data.request);
  } else if (data.torvadex === "close" && ports.has(data.channel)) {
    ports.get(data.channel).disconnect();
    ports.delete(data.channel);
  }
});
