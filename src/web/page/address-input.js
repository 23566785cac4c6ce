// Addresses as a person types them into the station dialog: a missing
// scheme is completed, and an address the player will never fetch (it plays
// only stations on the public internet) is named before it is saved.
// Pure: nothing here touches the document.

// "example.com/stream" is meant as http://example.com/stream; anything with
// a scheme, or that does not begin with a host name, is left as typed.
export function completeAddress(text) {
  const t = String(text ?? '').trim();
  if (t === '' || /^[a-z][a-z0-9+.-]*:\/\//i.test(t) || /\s/.test(t)) return t;
  if (!/^(\[[0-9a-f:.]+\]|[^/?#@:]+\.[^/?#@:]+|localhost)(:\d+)?([/?#]|$)/i.test(t)) return t;
  return 'http://' + t;
}

function v4Parts(host) {
  const m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  if (!m) return null;
  const parts = m.slice(1).map(Number);
  return parts.every((p) => p <= 255) ? parts : null;
}

// The same ranges the player's public-address rule refuses.
function v4Kind([a, b, c, d]) {
  if (a === 127) return 'loopback';
  if (a === 0 && b === 0 && c === 0 && d === 0) return 'unspecified';
  if (a === 255 && b === 255 && c === 255 && d === 255) return 'broadcast';
  if (a >= 224 && a <= 239) return 'multicast';
  if (a === 169 && b === 254) return 'link-local';
  if (a === 10 || (a === 172 && (b & 0xf0) === 16) || (a === 192 && b === 168)) return 'local';
  if (a === 100 && b >= 64 && b <= 127) return 'shared';
  return '';
}

function v6Kind(host) {
  const h = host.toLowerCase();
  // The URL parser writes an IPv4-mapped address in hex: ::ffff:c0a8:1.
  const mapped = /^::ffff:([0-9a-f]{1,4}):([0-9a-f]{1,4})$/.exec(h);
  if (mapped) {
    const [hi, lo] = [parseInt(mapped[1], 16), parseInt(mapped[2], 16)];
    return v4Kind([hi >> 8, hi & 255, lo >> 8, lo & 255]);
  }
  if (h === '::1') return 'loopback';
  if (h === '::') return 'unspecified';
  if (/^ff/.test(h)) return 'multicast';
  if (/^fe[89ab]/.test(h)) return 'link-local';
  if (/^f[cd]/.test(h)) return 'local';
  return '';
}

// Why the player will refuse this (accepted, normalised) address, or ''.
// Only what the address itself shows is judged: a name that resolves to a
// private address is found out when the station is played.
// `loopbackAllowed` is for the browser tests, whose player lets stations on
// 127.0.0.1 through.
export function refusedAddressReason(href, loopbackAllowed = false) {
  let host;
  try {
    host = new URL(href).hostname;
  } catch (e) {
    return '';
  }
  let kind = '';
  if (host === 'localhost' || host.endsWith('.localhost')) kind = 'loopback';
  else if (host.startsWith('[')) kind = v6Kind(host.slice(1, -1));
  else {
    const parts = v4Parts(host);
    if (parts) kind = v4Kind(parts);
  }
  if (!kind || (kind === 'loopback' && loopbackAllowed)) return '';
  const where = { loopback: 'points to this computer', local: 'is on a local network', 'link-local': 'is on a local network', shared: "is inside a provider's network" }[kind];
  return 'The player plays only stations on the public internet; this address ' + (where || 'cannot be reached that way') + '.';
}
