// Shared by the title tests: waiting for a title in the player bar, and the
// direction a text is laid out in.
export const showsTitle = (page, title) => page.locator('#nowDetail', { hasText: title }).waitFor({ timeout: 15000 });
export const direction = (locator) => locator.evaluate((e) => getComputedStyle(e).direction);
