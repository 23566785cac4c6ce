// A test file's MP3 tone (lib/media.mjs), made once before its tests run:
// tone.mp3 is set by then, and tone.media is the file's media folder.
import { before } from 'node:test';
import { makeMP3, mediaFolder } from './media.mjs';

export function toneFile(name, seconds) {
  const tone = { media: mediaFolder(name), mp3: null };
  before(() => {
    tone.mp3 = makeMP3(tone.media, seconds);
  });
  return tone;
}
