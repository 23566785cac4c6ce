// Hands a file to the page through the file chooser that a button opens.
export async function chooseFile(page, button, name, content) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: button, exact: true }).click()]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8') });
}

// Answers the browser's confirmation dialogs in turn and records their messages.
export function answerDialogs(page, answers) {
  const seen = [];
  page.on('dialog', async (d) => {
    seen.push(d.message());
    const yes = answers.length ? answers.shift() : true;
    if (yes) await d.accept();
    else await d.dismiss();
  });
  return seen;
}
