// Reads a chosen file (a Blob) as text. Pure: no document needed.

// The UTF-16 form of a text, from its byte order mark or, without one, from
// NUL bytes in every high byte of its first characters (ASCII text written as
// UTF-16, as Notepad's "Unicode" does); '' for any other text.
function utf16Form(bytes) {
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  if (bytes.length < 4 || bytes.length % 2) return '';
  const n = Math.min(bytes.length, 512);
  let le = true;
  let be = true;
  for (let i = 0; i < n; i += 2) {
    if (bytes[i] === 0 || bytes[i + 1] !== 0) le = false;
    if (bytes[i] !== 0 || bytes[i + 1] === 0) be = false;
  }
  return le ? 'utf-16le' : be ? 'utf-16be' : '';
}

// eslint-disable-next-line no-control-regex
const looksBinary = (text) => /[\x00-\x08\x0e-\x1f]/.test(text);

// { text } or { problem }: binary files and files over the limit give the
// matching message; UTF-16 is read by its mark (or its NUL bytes), text that
// is not UTF-8 is read as Windows-1252, as older playlists are written,
// unless it looks binary.
export async function readTextFile(file, limit, tooLarge, notText) {
  if (file.size > limit) return { problem: tooLarge };
  const bytes = new Uint8Array(await file.arrayBuffer());
  const wide = utf16Form(bytes);
  if (wide) {
    try {
      const text = new TextDecoder(wide, { fatal: true }).decode(bytes).replace(/^\uFEFF/, '');
      return looksBinary(text) ? { problem: notText } : { text };
    } catch (e) {
      return { problem: notText };
    }
  }
  if (bytes.includes(0)) return { problem: notText };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes).replace(/^\uFEFF/, '') };
  } catch (e) {
    const text = new TextDecoder('windows-1252').decode(bytes);
    if (looksBinary(text)) return { problem: notText };
    return { text };
  }
}
