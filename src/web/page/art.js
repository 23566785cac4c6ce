// Station logos over the radio placeholder, fetched through the image relay.
import { routes } from './api.js';
import { element, setIcon } from './dom.js';
import { acceptedAddress, asText } from './values.js';

// Logos that failed once are not asked for again while the page is open.
const failedLogos = new Set();

export function logoAddress(r) {
  const logo = r ? asText(r.favicon) : '';
  return logo && acceptedAddress(logo) && !failedLogos.has(logo) ? logo : '';
}

// The placeholder, with the station's logo over it once the logo has loaded.
// A box that already shows this logo is left alone.
export function fillArt(box, r) {
  const logo = logoAddress(r);
  if (box.firstChild && box.dataset.logo === logo) return;
  box.dataset.logo = logo;
  setIcon(box, 'radio');
  if (!logo) return;
  const img = element('img');
  img.alt = '';
  img.loading = 'lazy';
  img.referrerPolicy = 'no-referrer';
  img.addEventListener('load', () => img.classList.add('loaded'));
  img.addEventListener('error', () => {
    failedLogos.add(logo);
    img.remove();
  });
  img.src = routes.image(logo);
  box.append(img);
}
