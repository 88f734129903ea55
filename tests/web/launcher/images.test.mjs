// The program's raster images: each PNG is 8-bit RGBA at its size and shows the logo (a
// transparent corner around an opaque tile) when a browser decodes it; the Windows icon holds
// the sizes it is asked for, each in 32-bit colour.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../lib/browser.mjs';

const ROOT = fileURLToPath(new URL('../../../', import.meta.url));

const PNG_CASES = [
  { file: 'ui/favicon.png', size: 32 },
  { file: 'ui/app-icon.png', size: 512 },
  { file: 'ui/velmorant-logo.png', size: 512 },
  { file: 'icons/32x32.png', size: 32 },
  { file: 'icons/128x128.png', size: 128 },
  { file: 'icons/128x128@2x.png', size: 256 },
  // Embedded as a data URI in every portal page, so it has to stay small.
  { file: 'icons/logo-small.png', size: 64, maxBytes: 8192 },
];

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const PNG_COLOUR_RGBA = 6;

// The IHDR fields of a PNG file (W3C PNG, 11.2.2 IHDR Image header).
function pngHeader(bytes) {
  assert.deepEqual(bytes.subarray(0, 8), PNG_SIGNATURE, 'PNG signature');
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR');
  return {
    width: bytes.readUInt32BE(16),
    height: bytes.readUInt32BE(20),
    bitDepth: bytes[24],
    colourType: bytes[25],
  };
}

describe('PNG images', () => {
  let browser;
  let page;
  before(async () => {
    browser = await launchBrowser();
    page = await browser.newPage();
  });
  after(() => browser?.close());

  for (const { file, size, maxBytes } of PNG_CASES) {
    test(`${file}: ${size}x${size} 8-bit RGBA, transparent corners, opaque centre`, async () => {
      const bytes = await readFile(ROOT + file);
      assert.deepEqual(pngHeader(bytes), { width: size, height: size, bitDepth: 8, colourType: PNG_COLOUR_RGBA });
      if (maxBytes) assert.ok(bytes.length <= maxBytes, `${bytes.length} bytes`);

      const decoded = await page.evaluate(async (src) => {
        const image = new Image();
        image.src = src;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const alpha = (x, y) => context.getImageData(x, y, 1, 1).data[3];
        const half = Math.floor(canvas.width / 2);
        return {
          width: image.naturalWidth,
          corners: [alpha(0, 0), alpha(canvas.width - 1, 0), alpha(0, canvas.height - 1)],
          centre: alpha(half, half),
        };
      }, 'data:image/png;base64,' + bytes.toString('base64'));
      assert.deepEqual(decoded, { width: size, corners: [0, 0, 0], centre: 255 });
    });
  }
});

test('icons/icon.ico holds 16 to 256 px, each 32 bits per pixel', async () => {
  const bytes = await readFile(ROOT + 'icons/icon.ico');
  // ICONDIR: reserved 0, type 1 (icon), count; then one 16-byte ICONDIRENTRY per image.
  assert.deepEqual([bytes.readUInt16LE(0), bytes.readUInt16LE(2)], [0, 1]);
  const entries = [];
  for (let index = 0; index < bytes.readUInt16LE(4); index += 1) {
    const at = 6 + 16 * index;
    const offset = bytes.readUInt32LE(at + 12);
    const length = bytes.readUInt32LE(at + 8);
    assert.ok(offset + length <= bytes.length, `image ${index} lies inside the file`);
    entries.push({ size: bytes[at] || 256, height: bytes[at + 1] || 256, bitCount: bytes.readUInt16LE(at + 6) });
  }
  const sizes = entries.map((entry) => entry.size);
  for (const needed of [16, 24, 32, 48, 64, 128, 256]) assert.ok(sizes.includes(needed), `has ${needed} px`);
  for (const entry of entries) assert.deepEqual(entry, { size: entry.size, height: entry.size, bitCount: 32 });
});
