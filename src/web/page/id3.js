// Titles from the timed ID3 tags of HLS packed audio. Pure.

// Reads a synchsafe integer (seven bits per byte) at offset o.
function synchsafeInt(b, o) {
  return ((b[o] & 0x7f) << 21) | ((b[o + 1] & 0x7f) << 14) | ((b[o + 2] & 0x7f) << 7) | (b[o + 3] & 0x7f);
}

function id3Frame(x) {
  if (!x.length) return null;
  const enc = x[0];
  let rest = x.subarray(1);
  let label;
  if (enc === 0) label = 'windows-1252';
  else if (enc === 1) {
    if (rest[0] === 0xff && rest[1] === 0xfe) label = 'utf-16le';
    else if (rest[0] === 0xfe && rest[1] === 0xff) label = 'utf-16be';
    else return null;
    rest = rest.subarray(2);
  } else if (enc === 2) label = 'utf-16be';
  else if (enc === 3) label = 'utf-8';
  else return null;
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(rest).replace(/\0/g, '').trim();
  } catch (e) {
    return null;
  }
}

// "Artist - Title", "Title" or '' from the ID3v2.3/2.4 tags in the bytes; later frames win.
export function id3Text(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes || []);
  let title = '';
  let artist = '';
  let p = 0;
  while (b.length - p >= 10) {
    if (b[p] !== 0x49 || b[p + 1] !== 0x44 || b[p + 2] !== 0x33) {
      p++;
      continue;
    }
    const v = b[p + 3];
    const end = Math.min(b.length, p + 10 + synchsafeInt(b, p + 6));
    if ((v !== 3 && v !== 4) || b[p + 5] & 0xc0) {
      p = end;
      continue;
    }
    let i = p + 10;
    while (end - i >= 10) {
      const id = String.fromCharCode(b[i], b[i + 1], b[i + 2], b[i + 3]);
      const size = v === 4 ? synchsafeInt(b, i + 4) : b[i + 4] * 0x1000000 + ((b[i + 5] << 16) | (b[i + 6] << 8) | b[i + 7]);
      if (size === 0 || i + 10 + size > end) break;
      if (id === 'TIT2' || id === 'TPE1') {
        const t = id3Frame(b.subarray(i + 10, i + 10 + size));
        if (t !== null) {
          if (id === 'TIT2') title = t;
          else artist = t;
        }
      }
      i += 10 + size;
    }
    p = end;
  }
  if (!title) return '';
  return artist ? artist + ' - ' + title : title;
}
