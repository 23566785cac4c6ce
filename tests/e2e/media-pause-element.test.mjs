// A stream through <audio src> (Ogg): after every way of ending a play, a pause from outside stops.
import { before } from 'node:test';
import { icyStation } from './lib/fakes.mjs';
import { pauseAfterEveryEnding } from './lib/media-pause.mjs';
import { makeOgg, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('pause-element');
let ogg;
before(() => {
  // Long enough that no test plays across the loop's seam.
  ogg = makeOgg(media, 90);
});

pauseAfterEveryEnding({ path: '<audio src>', open: () => icyStation(ogg, { type: 'audio/ogg' }), codec: 'OGG', mse: false });
