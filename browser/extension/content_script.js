// Carries a page's messages between the page's own window and the extension: one port to the
// background for each object the page creates. Only messages that the page posts to its own
// window are taken, and answers go back to that window alone. The manifest declares it for every
// page; which pages are served the background decides, from the browser's report of the page's
// origin. The extension's install also injects it into the pages already open: where it is there
// already, the second copy does nothing.
"use strict";

if (!globalThis.torvadexBridge) {
  globalThis.torvadexBridge = true;
  const ports = new Map();  // channel -> port

  const toPage = (message) => window.postMessage(message, window.location.origin);

  window.addEventListener("message", (event) => {
    if (event.source !== window || event.origin !== window.location.origin) return;
    const data = event.data;
    if (data === null || typeof data !== "object" || typeof data.channel !== "string") return;
    if (data.torvadex === "open" && !ports.has(data.channel)) {
      const port = chrome.runtime.connect({name: "torvadex"});
      ports.set(data.channel, port);
      port.onMessage.addListener((message) => toPage({torvadex: "answer", channel: data.channel, message}));
      port.onDisconnect.addListener(() => {
        ports.delete(data.channel);
        toPage({torvadex: "answer", channel: data.channel, message: {closed: true}});
      });
      toPage({torvadex: "heard", channel: data.channel});
    } else if (data.torvadex === "request" && ports.has(data.channel)) {
      ports.get(data.channel).postMessage(data.request);
    } else if (data.torvadex === "close" && ports.has(data.channel)) {
      ports.get(data.channel).disconnect();
      ports.delete(data.channel);
    }
  });

  // A page that asked before the script came asks again.
  toPage({torvadex: "ready"});
}
