// An MSE stream (MP3): after every way of ending a play, a pause from outside pauses.
import { before } from 'node:test';
import { icyStation } from './lib/fakes.mjs';
import { pauseAfterEveryEnding } from './lib/media-pause.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('pause-mse');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

pauseAfterEveryEnding({ path: 'MSE', open: () => icyStation(mp3), codec: 'MP3', mse: true });
