/** Fingerprint of a configuration text: 32-bit rolling hash (×31) over UTF-16 code units, in base 36. */
export function configHash(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return h.toString(36);
}
