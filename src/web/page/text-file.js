// Reads a chosen file (a Blob) as text. Pure: no document needed.

// { text } or { problem }: binary files and files over the limit give the
// matching message; text that is not UTF-8 is read as Windows-1252, as older
// playlists are written, unless it looks binary.
export async function readTextFile(file, limit, tooLarge, notText) {
  if (file.size > limit) return { problem: tooLarge };
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes.includes(0)) return { problem: notText };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes).replace(/^\uFEFF/, '') };
  } catch (e) {
    const text = new TextDecoder('windows-1252').decode(bytes);
    // eslint-disable-next-line no-control-regex
    if (/[\x01-\x08\x0e-\x1f]/.test(text)) return { problem: notText };
    return { text };
  }
}
