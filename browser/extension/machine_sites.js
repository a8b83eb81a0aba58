// The machine's site list, by which the background judges each open before it starts a page's
// host. The administrator names each origin once, in the machine's policy (the Policies key that
// the Group Policy template and the packages write, the Linux policy file); the host reads it and
// answers the extension's {"sites": true}, a first message that only the extension writes, so no
// page can ask it.
//
// The list is asked at the first open after the background starts. It is asked again before an
// open that it does not name is refused, once it is LIST_FRESH_MS old: a site the administrator
// adds is served within that time, and pages off the list start at most one host (which answers
// and ends) each LIST_FRESH_MS, whatever their number. A host that refuses an origin the list
// named shows that the list changed: the next open asks again.
import {ORIGIN_NOT_ALLOWED} from "./admission.js";
import {HOST, closedReason} from "./native_host.js";
import {admits} from "./site_policy.js";

const LIST_FRESH_MS = 10 * 1000;

// The host's answer: {sites: [...] or null} or, when it gave none, {error: "host not installed"}
// or {error: "host ended"}.
export async function askHost() {
  return new Promise((resolve) => {
    let host;
    try {
      host = chrome.runtime.connectNative(HOST);
    } catch (error) {
      resolve({error: "host not installed"});
      return;
    }
    let answered = false;
    host.onMessage.addListener((answer) => {
      answered = true;
      host.disconnect();
      resolve(answer && "sites" in answer ? {sites: answer.sites} : {error: "host ended"});
    });
    host.onDisconnect.addListener(() => resolve({error: closedReason(host, answered)}));
    host.postMessage({sites: true});
  });
}

export class MachineSites {
  // changed: called when a list learnt anew differs from the one before.
  constructor(changed = () => {}, ask = askHost, now = () => Date.now()) {
    this.changed = changed;
    this.ask = ask;
    this.now = now;
    this.list = null;    // {sites: [...] or null, learntAt, outdated}
    this.asking = null;  // the question in flight, which every open waiting for it shares
  }

  // The list as last learnt, asked when there is none yet: {sites, learntAt}, or {error}.
  async current() {
    return this.list || this.learn();
  }

  // The error to answer an open from the origin with, or null when its host may be started.
  async refusal(origin) {
    let list = await this.current();
    const stale = this.now() - list.learntAt >= LIST_FRESH_MS;
    if (!list.error && (list.outdated || (stale && !admits(list.sites, origin)))) {
      list = await this.learn();
    }
    if (list.error) return list.error;
    return admits(list.sites, origin) ? null : ORIGIN_NOT_ALLOWED;
  }

  // A host refused an origin that the list named.
  outdated() {
    if (this.list) this.list.outdated = true;
  }

  learn() {
    this.asking ||= this.ask().then((answer) => {
      this.asking = null;
      if (answer.error) return answer;
      const sites = Array.isArray(answer.sites) ? answer.sites : null;
      const before = this.list;
      this.list = {sites, learntAt: this.now(), outdated: false};
      if (before && JSON.stringify(before.sites) !== JSON.stringify(sites)) this.changed();
      return this.list;
    });
    return this.asking;
  }
}
