// The counter devices for a page in Chromium, Chrome, Edge or Firefox, through the Torvadex extension and
// torvadex-host. The object has the control's members: properties read and written as before,
// methods that return promises.
//
//   const pad = await Torvadex.create();        // in place of new ActiveXObject("Torvadex.vadex")
//   pad.iComPort = 1;
//   await pad.ReadWebMsr();
//   if (pad.iStatus === 0) show(pad.cTrack2Data);
//
// Member names take any case, as the control's do (pad.itimeout is pad.iTimeOut, pad.ReadWebPin()
// is pad.ReadwebPin()), and a write of a name that is no member in any case, or of a method,
// throws TypeError rather than being lost, in a sloppy-mode page as in a strict one. Property
// writes are sent with the next method call; each answer brings every property back.
// Calls run one after another in the order they were made, as the control's did. A promise is
// rejected with a Torvadex.Error whose message is one of "extension not installed",
// "host not installed", "origin not allowed", "too many objects" (a tab holds at most 4 objects),
// "port not allowed", "port busy", "message too large" (the call's puts exceed what the host
// takes; nothing was sent, the object stays usable), "text with a NUL character" (a text put that
// the devices' texts would cut there; nothing was sent, the properties are as they stay),
// "host ended", and whose reason is the iReason
// of the refusal (1 not permitted, 2 no port), or null where no call reached the object. iReason is
// read-only, as the control's is: a write throws a TypeError.
(function (global) {
  "use strict";

  const METHODS = ["ReadwebPin", "SelBpPort", "ReadWebMsr", "WriteWebMsr", "SendComData", "DownMKey",
                   "Ansi98webGetDesKey", "ResetPinPad"];
  const SHORT_MIN = -32768;
  const SHORT_MAX = 32767;
  const OPEN_WAIT_MS = 5000;  // the extension's script hears an open at once when it is there
  const READ_ONLY = new Set(["iReason"]);
  const NOT_PERMITTED = 1;  // iReason of a page the host refused outright
  const LARGEST_MESSAGE = 64 * 1024;  // bytes of UTF-8 JSON the host takes in one message

  class TorvadexError extends Error {
    constructor(message, reason = null) {
      super(message);
      this.name = "Torvadex.Error";
      this.reason = reason;
    }
  }

  function newChannel() {
    const bytes = new Uint8Array(16);
    global.crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  }

  // The most bytes the browser writes for the message: its JSON in UTF-8, where Chromium spells
  // '<', U+2028 and U+2029 as six-character escapes.
  function framedSize(message) {
    const json = JSON.stringify(message);
    const escaped = json.match(/[<\u2028\u2029]/g);
    return new TextEncoder().encode(json).length + 5 * (escaped ? escaped.length : 0);
  }

  // A number property takes what the control's 16-bit properties take.
  function shortValue(name, value) {
    const number = Number(value);
    if (!Number.isInteger(number)) throw new TypeError(name + " takes a whole number");
    if (number < SHORT_MIN || number > SHORT_MAX) throw new RangeError(name + " takes -32768 to 32767");
    return number;
  }

  // The page's view of a pad: any case of a member's name reaches the member.
  function forgivingCase(pad, members) {
    const byLowerCase = new Map(members.map((name) => [name.toLowerCase(), name]));
    const member = (name) => (typeof name === "string" ? byLowerCase.get(name.toLowerCase()) : undefined);
    return new Proxy(pad, {
      get: (target, name) => Reflect.get(target, member(name) || name),
      // A put the object can't take throws in every page, a sloppy-mode one included, where a
      // set that only reported failure would be lost without a word.
      set: (target, name, value) => {
        const known = member(name);
        if (known === undefined) throw new TypeError("the object has no member " + String(name));
        if (!Reflect.set(target, known, value)) throw new TypeError(known + " is read-only");
        return true;
      },
      has: (target, name) => member(name) !== undefined || Reflect.has(target, name),
    });
  }

  class Pad {
    constructor(channel, properties) {
      const state = {channel, properties: Object.assign({}, properties), hostProperties: properties, pending: {},
                     queue: [], nextId: 1, waiting: new Map(), closed: null};
      Object.defineProperty(this, "_state", {value: state});
      for (const name of Object.keys(properties)) {
        if (READ_ONLY.has(name)) {
          Object.defineProperty(this, name, {enumerable: true, get: () => state.properties[name]});
          continue;
        }
        Object.defineProperty(this, name, {
          enumerable: true,
          get: () => state.properties[name],
          set: (value) => {
            const stored = typeof properties[name] === "number" ? shortValue(name, value) : String(value);
            state.properties[name] = stored;
            state.pending[name] = stored;
          },
        });
      }
      for (const method of METHODS) {
        Object.defineProperty(this, method, {value: () => this._call(method)});
      }
      Object.preventExtensions(this);
    }

    // Ends the object's connection: the host lets go of everything.
    close() {
      global.postMessage({torvadex: "close", channel: this._state.channel}, global.location.origin);
      this._end(new TorvadexError("host ended"));
    }

    _call(method) {
      const state = this._state;
      if (state.closed) return Promise.reject(state.closed);
      const request = {id: state.nextId++, put: state.pending, call: method};
      state.pending = {};
      if (framedSize(request) > LARGEST_MESSAGE) {
        // The host would end the connection on it: the puts are dropped and the values read as
        // the host has them, with what is still queued.
        this._settleProperties(state.hostProperties);
        return Promise.reject(new TorvadexError("message too large"));
      }
      const previous = state.queue.length > 0 ? state.queue[state.queue.length - 1].done : Promise.resolve();
      const entry = {request};
      entry.done = previous.catch(() => {}).then(() => this._send(entry));
      state.queue.push(entry);
      return entry.done;
    }

    _send(entry) {
      const state = this._state;
      if (state.closed) return Promise.reject(state.closed);
      return new Promise((resolve, reject) => {
        state.waiting.set(entry.request.id, {resolve, reject, entry});
        global.postMessage({torvadex: "request", channel: state.channel, request: entry.request},
                           global.location.origin);
      });
    }

    _answer(message) {
      const state = this._state;
      if (message.closed || (message.error && message.id === undefined)) {
        this._end(new TorvadexError(message.error || "host ended"));
        return;
      }
      // An error the host could not tie to a request (it answers with a null id) is the one
      // request in flight's: calls go one at a time.
      const waiting = message.id === null && message.error ? state.waiting.values().next().value
                                                           : state.waiting.get(message.id);
      if (!waiting) return;
      state.waiting.delete(waiting.entry.request.id);
      state.queue.splice(state.queue.indexOf(waiting.entry), 1);
      if (message.properties) this._settleProperties(message.properties);
      if (message.error) waiting.reject(new TorvadexError(message.error, state.properties.iReason));
      else waiting.resolve();
    }

    // The host's values, under what this page wrote since and has not sent yet.
    _settleProperties(hostProperties) {
      const state = this._state;
      state.hostProperties = hostProperties;
      const properties = Object.assign({}, hostProperties);
      for (const queued of state.queue) Object.assign(properties, queued.request.put);
      Object.assign(properties, state.pending);
      state.properties = properties;
    }

    _end(error) {
      const state = this._state;
      if (state.closed) return;
      state.closed = error;
      for (const waiting of state.waiting.values()) waiting.reject(error);
      state.waiting.clear();
      Pad.byChannel.delete(state.channel);
    }
  }
  Pad.byChannel = new Map();

  const opening = new Map();  // channel -> {heard(), answered(message)}

  const askToOpen = (channel) => global.postMessage({torvadex: "open", channel}, global.location.origin);

  global.addEventListener("message", (event) => {
    if (event.source !== global || event.origin !== global.location.origin) return;
    const data = event.data;
    if (data === null || typeof data !== "object") return;
    if (data.torvadex === "ready") {
      // The extension's script came after this page asked (it was installed meanwhile): ask again.
      for (const channel of opening.keys()) askToOpen(channel);
      return;
    }
    const open = opening.get(data.channel);
    if (data.torvadex === "heard" && open) open.heard();
    if (data.torvadex !== "answer") return;
    const pad = Pad.byChannel.get(data.channel);
    if (pad) pad._answer(data.message);
    else if (open) open.answered(data.message);
  });

  // A new object, ready once the host has checked the page's origin. The extension's script says
  // at once that it heard the open; the answer may take longer (Chromium gives an extension its
  // policy some seconds after the browser starts), and is not timed.
  function create() {
    // A sandboxed frame's document has no origin of its own ("null"): the extension would never
    // hear it, and the host would refuse it.
    if (global.origin === "null") return Promise.reject(new TorvadexError("origin not allowed", NOT_PERMITTED));
    const channel = newChannel();
    return new Promise((resolve, reject) => {
      const timer = global.setTimeout(() => {
        opening.delete(channel);
        reject(new TorvadexError("extension not installed"));
      }, OPEN_WAIT_MS);
      const heard = () => global.clearTimeout(timer);
      opening.set(channel, {heard, answered: (message) => {
        heard();
        opening.delete(channel);
        if (message.opened && message.properties) {
          const pad = new Pad(channel, message.properties);
          Pad.byChannel.set(channel, pad);
          resolve(forgivingCase(pad, Object.keys(message.properties).concat(METHODS)));
        } else {
          const refused = message.error === "origin not allowed";
          reject(new TorvadexError(message.error || "host ended", refused ? NOT_PERMITTED : null));
        }
      }});
      askToOpen(channel);
    });
  }

  global.Torvadex = Object.freeze({create, Error: TorvadexError});
})(window);
