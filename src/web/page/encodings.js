// Title encodings: the ones a station can be set to, the guess made for a
// station left on Automatic, and what the stream route is told. The player
// does the decoding (it also names saved songs after the titles). Pure.
// [label the player knows, what the choice reads]; '' is Automatic.
export const TITLE_ENCODINGS = Object.freeze([
  ['', 'Automatic'],
  ['windows-1250', 'Central European (Windows-1250)'],
  ['iso-8859-2', 'Central European (ISO-8859-2)'],
  ['windows-1251', 'Cyrillic (Windows-1251)'],
  ['koi8-r', 'Cyrillic (KOI8-R)'],
  ['windows-1252', 'Western (Windows-1252)'],
  ['windows-1253', 'Greek (Windows-1253)'],
  ['windows-1254', 'Turkish (Windows-1254)'],
  ['windows-1255', 'Hebrew (Windows-1255)'],
  ['windows-1256', 'Arabic (Windows-1256)'],
  ['windows-1257', 'Baltic (Windows-1257)'],
  ['shift_jis', 'Japanese (Shift_JIS)'],
  ['euc-kr', 'Korean (EUC-KR/CP949)'],
  ['gb18030', 'Chinese Simplified (GBK/GB18030)'],
  ['big5', 'Chinese Traditional (Big5)'],
]);

const offered = new Set(TITLE_ENCODINGS.map(([v]) => v));
export const isTitleEncoding = (v) => typeof v === 'string' && offered.has(v);

// The legacy encoding most stations of a language used before UTF-8.
const BY_LANGUAGE = [
  [/russian|ukrainian|belarusian|bulgarian|serbian|macedonian|kazakh|kyrgyz|tatar|mongolian/, 'windows-1251'],
  [/hebrew|yiddish/, 'windows-1255'],
  [/arabic|persian|farsi|urdu|pashto|kurdish/, 'windows-1256'],
  [/greek/, 'windows-1253'],
  [/turkish|azerbaijani|azeri/, 'windows-1254'],
  [/polish|czech|slovak|hungarian|sloven|croatian|bosnian|romanian|albanian/, 'windows-1250'],
  [/lithuanian|latvian|estonian/, 'windows-1257'],
  [/japanese/, 'shift_jis'],
  [/korean/, 'euc-kr'],
  [/cantonese|taiwanese|hokkien/, 'big5'],
  [/chinese|mandarin/, 'gb18030'],
  // Western languages, so that their country does not decide.
  [/english|french|german|spanish|italian|portuguese|dutch|danish|swedish|norwegian|finnish|icelandic|catalan|irish|welsh|indonesian|malay/, 'windows-1252'],
];

// Countries whose stations name no language.
const BY_COUNTRY = {
  'windows-1251': ['RU', 'UA', 'BY', 'BG', 'RS', 'MK', 'KZ', 'KG', 'MN'],
  'windows-1255': ['IL'],
  'windows-1256': ['SA', 'AE', 'EG', 'IQ', 'IR', 'JO', 'KW', 'LB', 'LY', 'MA', 'DZ', 'TN', 'OM', 'QA', 'BH', 'SY', 'YE', 'PK', 'AF', 'SD'],
  'windows-1253': ['GR', 'CY'],
  'windows-1254': ['TR', 'AZ'],
  'windows-1250': ['PL', 'CZ', 'SK', 'HU', 'SI', 'HR', 'BA', 'RO', 'AL'],
  'windows-1257': ['LT', 'LV', 'EE'],
  shift_jis: ['JP'],
  'euc-kr': ['KR'],
  gb18030: ['CN', 'SG'],
  big5: ['TW', 'HK', 'MO'],
};

// The guess for a station on Automatic: by its language first, then its
// country; Windows-1252 (which reads Latin-1 text the same) otherwise.
const text = (v) => (typeof v === 'string' ? v : '');

export function guessedEncoding(r) {
  const language = text(r && r.language).toLowerCase();
  for (const [pattern, enc] of BY_LANGUAGE) if (pattern.test(language)) return enc;
  const country = text(r && r.countrycode).toUpperCase();
  for (const [enc, codes] of Object.entries(BY_COUNTRY)) if (codes.includes(country)) return enc;
  return 'windows-1252';
}

// The stream route's parameters: a chosen encoding is always used; on
// Automatic the guess reads only titles that are not UTF-8.
export function titleCharsetQuery(choice, r) {
  if (choice && isTitleEncoding(choice)) return '&enc=' + encodeURIComponent(choice);
  return '&guess=' + encodeURIComponent(guessedEncoding(r));
}
