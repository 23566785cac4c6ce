// Node 20's TextDecoder reads windows-1252 as Latin-1 (0x80–0x9F become C1
// controls), unlike every browser. Where this Node does so, the tests get a
// decoder that reads those bytes as the browsers do; every other encoding
// stays Node's own. Imported before the page's modules.
const upper = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜™š›œ\u009džŸ';
const Native = globalThis.TextDecoder;

if (new Native('windows-1252').decode(new Uint8Array([0x80])) !== '€') {
  globalThis.TextDecoder = class extends Native {
    decode(input, options) {
      if (this.encoding !== 'windows-1252') return super.decode(input, options);
      const bytes = input instanceof Uint8Array ? input : ArrayBuffer.isView(input) ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength) : new Uint8Array(input || []);
      let out = '';
      for (const b of bytes) out += b >= 0x80 && b < 0xa0 ? upper[b - 0x80] : String.fromCharCode(b);
      return out;
    }
  };
}
