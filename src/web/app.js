'use strict';
// Keeps the player process alive while this window is open.
function beat() {
  fetch('beat', { method: 'POST' }).catch(() => {});
}
beat();
setInterval(beat, 15000);
document.getElementById('status').textContent = 'Ready';
