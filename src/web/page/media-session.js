// The system's media controls: what they show and the actions they offer.
import { logoAddress } from './art.js';
import { routes } from './api.js';
import { asText } from './values.js';

const offered = () => 'mediaSession' in navigator;

// The title shown for the station: "Artist - Title" splits into its parts.
export function setMediaMetadata(station, t) {
  if (!offered() || typeof MediaMetadata === 'undefined' || !station) return;
  try {
    const name = asText(station.name);
    const parts = t.split(' - ');
    const m =
      parts.length >= 2
        ? { title: parts.slice(1).join(' - '), artist: parts[0], album: name }
        : { title: t || name, artist: name, album: name };
    const logo = logoAddress(station);
    if (logo) m.artwork = [{ src: routes.image(logo) }];
    navigator.mediaSession.metadata = new MediaMetadata(m);
  } catch (e) {
    // the system's media controls are a courtesy; playback does not depend on them
  }
}

// 'playing', 'paused' or 'none'.
export function setMediaState(state) {
  if (offered()) navigator.mediaSession.playbackState = state;
}

// The system's media controls act as the player bar's buttons: { action: handler }.
export function offerMediaActions(actions) {
  if (!offered()) return;
  for (const [action, handler] of Object.entries(actions)) {
    try {
      navigator.mediaSession.setActionHandler(action, handler);
    } catch (e) {
      // this browser does not offer the action; the page's own buttons remain
    }
  }
}
