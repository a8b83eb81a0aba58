// Which of a page's opens may start a host. A host costs a process and its memory, and a page can
// ask for objects without end, so the extension bounds them: at most MAX_OBJECTS_PER_TAB objects
// for one tab (its frames included) and MAX_HOSTS hosts in all, whatever the origin; an open
// beyond either is answered "too many objects". An origin the host refused is answered "origin
// not allowed" for REFUSAL_MEMORY_MS without starting a host, or until the machine's site list
// changes (the host still decides every open it is asked).
const MAX_OBJECTS_PER_TAB = 4;
const MAX_HOSTS = 16;
const REFUSAL_MEMORY_MS = 60 * 1000;
const MAX_REMEMBERED_ORIGINS = 1000;  // a page that makes up origins fills no memory
const TOO_MANY_OBJECTS = "too many objects";
export const ORIGIN_NOT_ALLOWED = "origin not allowed";

export class Admission {
  constructor(now = () => Date.now()) {
    this.now = now;
    this.refusedUntil = new Map();  // origin -> time, oldest first
    this.objectsByTab = new Map();
    this.hosts = 0;
  }

  // The error to answer an open with, or null when a host may be started for it.
  refusal(origin, tab) {
    const until = this.refusedUntil.get(origin);
    if (until !== undefined && until > this.now()) return ORIGIN_NOT_ALLOWED;
    this.refusedUntil.delete(origin);
    if (this.hosts >= MAX_HOSTS || (this.objectsByTab.get(tab) || 0) >= MAX_OBJECTS_PER_TAB) return TOO_MANY_OBJECTS;
    return null;
  }

  started(tab) {
    this.hosts += 1;
    this.objectsByTab.set(tab, (this.objectsByTab.get(tab) || 0) + 1);
  }

  ended(tab) {
    this.hosts -= 1;
    const left = this.objectsByTab.get(tab) - 1;
    if (left > 0) this.objectsByTab.set(tab, left);
    else this.objectsByTab.delete(tab);
  }

  forgetRefusals() {
    this.refusedUntil.clear();
  }

  refused(origin) {
    this.refusedUntil.delete(origin);
    this.refusedUntil.set(origin, this.now() + REFUSAL_MEMORY_MS);
    if (this.refusedUntil.size > MAX_REMEMBERED_ORIGINS) {
      this.refusedUntil.delete(this.refusedUntil.keys().next().value);
    }
  }
}
