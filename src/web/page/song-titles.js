// Which titles make an entry in the songs heard. Pure.
import { asText } from './values.js';

// Letters and digits only, lower case: "Radio X!" and "radio x" are one name.
const bare = (s) => asText(s).toLowerCase().replace(/[^\p{L}\p{N}]+/gu, '');

// An empty title, one without a letter or digit, or one that only repeats
// the station's name names no song.
export function namesASong(title, stationName) {
  const t = bare(title);
  return t !== '' && t !== bare(stationName);
}
