// The streaming channel's records as a phone reads them: little-endian integers, a camera byte
// first when several cameras stream, and a closing 0x0A. Every length is checked against the
// record before it is used.

const LINE_END = 0x0a;

class Reader {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = 0;
  }
  fits(count) { return this.at + count <= this.bytes.length; }
  byte() {
    if (!this.fits(1)) throw new RangeError('short record');
    return this.bytes[this.at++];
  }
  u16() {
    if (!this.fits(2)) throw new RangeError('short record');
    const value = this.view.getUint16(this.at, true);
    this.at += 2;
    return value;
  }
  u32() {
    if (!this.fits(4)) throw new RangeError('short record');
    const value = this.view.getUint32(this.at, true);
    this.at += 4;
    return value;
  }
  block() {
    const length = this.u32();
    if (!this.fits(length)) throw new RangeError('short record');
    const block = this.bytes.subarray(this.at, this.at + length);
    this.at += length;
    return block;
  }
  end() {
    if (this.byte() !== LINE_END || this.at !== this.bytes.length) throw new RangeError('bad record end');
  }
}

// A reference frame's record: the stream header and the first body. Null when it is not one.
export function readReference(bytes, multiCamera) {
  try {
    const r = new Reader(bytes);
    const camera = multiCamera ? r.byte() : -1;
    const recording = r.byte() !== 0;
    const header = r.block();
    const body = r.block();
    const interval = r.u32();
    r.end();
    return { camera, recording, header, body, interval };
  } catch (e) {
    return null;
  }
}

// A following frame's record: a body, full (kind 1) or difference (kind 0), and its number.
export function readFrame(bytes, multiCamera) {
  try {
    const r = new Reader(bytes);
    const camera = multiCamera ? r.byte() : -1;
    const recording = r.byte() !== 0;
    const kind = r.byte();
    const body = r.block();
    const interval = r.u32();
    const number = r.u16();
    r.end();
    return { camera, recording, kind, body, interval, number };
  } catch (e) {
    return null;
  }
}

// The phone's 'F' command: the frame received and the rate wanted (0: the server adapts).
export function acknowledgement(number, rate = 0) {
  const token = new Uint8Array(9);
  const view = new DataView(token.buffer);
  token[0] = 7;
  token[1] = 0x46;
  view.setUint16(2, number, true);
  view.setUint32(4, rate, true);
  token[8] = LINE_END;
  return token;
}
