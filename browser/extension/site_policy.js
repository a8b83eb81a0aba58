// The pages the extension serves, from the policy the deployer gives it (its managed storage):
// AllowedSites, the same list as the host's, judged by the same rules. Without the value every
// page may ask, and the host judges each. A value that is not a list of texts is a policy the
// extension cannot read: it then serves no page, since a mistyped list must not open every page.
// The page's origin is the browser's report of it (sender.origin), never a frame's URL.
const SITE = /^(https?):\/\/(\*\.)?([^/:@?#*\[\]\s]+|\[[0-9a-fA-F:.]*:[0-9a-fA-F:.]*\])(?::([0-9]+))?\/?$/i;
const DEFAULT_PORTS = {http: 80, https: 443};
const HIGHEST_PORT = 65535;

// What the managed storage's values say: {sites: null} when they name no sites, {sites: [...]},
// or {malformed: true} (and no sites).
export function sitePolicy(stored) {
  const sites = stored.AllowedSites;
  if (sites === undefined) return {sites: null, malformed: false};
  if (!Array.isArray(sites) || !sites.every((site) => typeof site === "string")) return {sites: [], malformed: true};
  return {sites, malformed: false};
}

// The policy as the browser has it now. Firefox rejects the read when the deployer gave the
// extension no policy (and when its file can't be read, which Firefox does not tell apart).
export async function readSitePolicy() {
  try {
    return sitePolicy(await chrome.storage.managed.get("AllowedSites"));
  } catch (error) {
    return sitePolicy({});
  }
}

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

export function admits(policy, origin) {
  if (policy.malformed) return false;
  if (policy.sites === null) return true;
  const page = parsedSite(origin);
  return page !== null && !page.subdomains && policy.sites.some((site) => ruleAdmits(parsedSite(site), page));
}
