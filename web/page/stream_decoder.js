// One camera's stream, decoded as a phone decodes it: the stream header of the reference frame
// is put before every body that follows, and the JPEG decoded by the browser; a full frame
// becomes the reference, a difference frame is added to it (compositor.js).

async function decodeJpeg(header, body) {
  const blob = new Blob([header, body], { type: 'image/jpeg' });
  try {
    return await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch (e) {
    // Browsers that know no options take the picture as it is.
    return createImageBitmap(blob);
  }
}

export class StreamDecoder {
  constructor(compositor, canvas) {
    this.compositor = compositor;
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.header = null;
    this.reference = null;
  }

  // A reference frame: a new stream begins.
  async start(record) {
    this.header = record.header.slice();
    const picture = await decodeJpeg(this.header, record.body);
    if (this.canvas.width !== picture.width || this.canvas.height !== picture.height) {
      this.canvas.width = picture.width;
      this.canvas.height = picture.height;
    }
    this.replaceReference(picture);
    this.context.drawImage(picture, 0, 0);
  }

  // A following frame; false when no reference frame came first.
  async next(record) {
    if (!this.header) return false;
    const picture = await decodeJpeg(this.header, record.body);
    if (record.kind !== 0) {
      this.replaceReference(picture);
      this.context.drawImage(picture, 0, 0);
      return true;
    }
    this.compositor.compose(this.reference, picture, this.context);
    picture.close();
    return true;
  }

  replaceReference(picture) {
    if (this.reference) this.reference.close();
    this.reference = picture;
  }

  close() {
    if (this.reference) this.reference.close();
    this.reference = null;
    this.header = null;
  }
}
