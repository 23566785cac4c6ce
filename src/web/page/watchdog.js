// The stall watchdog: a connection that neither plays nor fails within 25 s
// is taken as failed. Tests whose clock jumps while the audio runs in real
// time turn it off.
let timer = null;
let on = true;

export function clearWatchdog() {
  clearTimeout(timer);
  timer = null;
}

export function armWatchdog(fire) {
  clearWatchdog();
  if (on) timer = setTimeout(fire, 25000);
}

export const watching = () => on;

export function setWatchdog(v) {
  on = !!v;
  if (!on) clearWatchdog();
}
