// An HLS stream through hls.js, or the browser's own HLS when it has no
// MediaSource. Returns the hls.js instance (null for the browser's own), or
// undefined when this browser cannot play HLS at all.
import { id3Text } from './id3.js';

export function openHLS(audio, source, { fatal, ready, title }) {
  const Lib = window.Hls;
  if (Lib && Lib.isSupported()) {
    // Titles are read from the metadata event; cue tracks would need a data:
    // track source, which the page's media policy refuses.
    const h = new Lib({
      enableWorker: false,
      lowLatencyMode: false,
      maxBufferLength: 20,
      backBufferLength: 15,
      enableID3MetadataCues: false,
      enableEmsgMetadataCues: false,
    });
    h.on(Lib.Events.ERROR, (_, data) => {
      if (data && data.fatal) fatal();
    });
    h.on(Lib.Events.MANIFEST_PARSED, ready);
    h.on(Lib.Events.FRAG_PARSING_METADATA, (_, data) => {
      for (const s of (data && data.samples) || []) {
        const t = id3Text(s.data);
        if (t) title(t);
      }
    });
    h.attachMedia(audio);
    h.loadSource(source);
    return h;
  }
  if (audio.canPlayType('application/vnd.apple.mpegurl')) {
    audio.src = source;
    ready();
    return null;
  }
  return undefined;
}
