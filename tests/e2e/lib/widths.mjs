// The window widths the layout sweeps go through: from 400 to 2000 px every
// 8 px, and every pixel where the player bar changes its rules.
export const sweep = (() => {
  const w = new Set();
  for (let x = 400; x <= 2000; x += 8) w.add(x);
  for (let x = 600; x <= 660; x++) w.add(x);
  for (const x of [850, 851, 1080, 1081]) w.add(x);
  return [...w].sort((a, b) => a - b);
})();
