// Reads the PNG images quenvale-cli writes (8-bit grey, or 8-bit indexes into
// a palette) into RGBA bytes, so that they compare with the page's views.
'use strict';
const zlib = require('zlib');

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

function decode(bytes) {
  let at = 8;
  let width = 0, height = 0, type = 0, depth = 0, palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  if (depth !== 8 || (type !== 0 && type !== 3)) throw new Error(`unexpected PNG: depth ${depth}, type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    for (let x = 0; x < width; ++x) {
      const v = raw[y * (width + 1) + 1 + x];
      const a = x > 0 ? rows[y * width + x - 1] : 0;
      const b = y > 0 ? rows[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? rows[(y - 1) * width + x - 1] : 0;
      const p = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      rows[y * width + x] = (v + p) & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const v = rows[i];
    if (type === 0) rgba.fill(v, 4 * i, 4 * i + 3);
    else palette.copy(rgba, 4 * i, 3 * v, 3 * v + 3);
    rgba[4 * i + 3] = 255;
  }
  return { width, height, rgba };
}

module.exports = { decode };
