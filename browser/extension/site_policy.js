// The rule by which the extension judges a page's origin against the machine's site list (as the
// host reads and sends it, machine_sites.js): the host's own rules, so that the extension refuses
// without starting a host only what the host would refuse. The page's origin is the browser's
// report of it (sender.origin), never a frame's URL.
const SITE = /^(https?):\/\/(\*\.)?([^/:@?#*\[\]\s]+|\[[0-9a-fA-F:.]*:[0-9a-fA-F:.]*\])(?::([0-9]+))?\/?$/i;
const DEFAULT_PORTS = {http: 80, https: 443};
const HIGHEST_PORT = 65535;

// scheme://host[:port] or scheme://*.domain[:port], with at most a trailing '/', as the host reads
// a site rule (and an origin: the browser's report has that form); null for any other shape, which
// then matches nothing. A port left out is the scheme's default.
function parsedSite(text) {
  const parts = typeof text === "string" ? SITE.exec(text) : null;
  if (!parts) return null;
  const scheme = parts[1].toLowerCase();
  const port = parts[4] === undefined ? DEFAULT_PORTS[scheme] : Number(parts[4]);
  if (port < 1 || port > HIGHEST_PORT) return null;
  return {scheme, subdomains: parts[2] !== undefined, host: parts[3].toLowerCase(), port};
}

// A *.domain rule takes the hosts below the domain, not the domain itself.
function ruleAdmits(rule, page) {
  if (rule === null || rule.scheme !== page.scheme || rule.port !== page.port) return false;
  return rule.subdomains ? page.host.endsWith("." + rule.host) : page.host === rule.host;
}

// sites: the machine's list, or null when the host found no policy it trusts (no page is served).
export function admits(sites, origin) {
  if (!Array.isArray(sites)) return false;
  const page = parsedSite(origin);
  return page !== null && !page.subdomains && sites.some((site) => ruleAdmits(parsedSite(site), page));
}
