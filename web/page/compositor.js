// Rebuilds a difference frame as a phone does: every byte is reference + 4 × (difference − 128),
// kept within 0 … 255. A WebGL shader does it where WebGL is there (one context for every
// camera); a 2D canvas does it byte by byte elsewhere.

const VERTEX = `
attribute vec2 position;
varying vec2 place;
void main() {
  place = vec2((position.x + 1.0) * 0.5, (1.0 - position.y) * 0.5);
  gl_Position = vec4(position, 0.0, 1.0);
}`;

const FRAGMENT = (precision) => `
precision ${precision} float;
uniform sampler2D reference;
uniform sampler2D difference;
varying vec2 place;
void main() {
  vec3 r = texture2D(reference, place).rgb;
  vec3 d = texture2D(difference, place).rgb;
  gl_FragColor = vec4(clamp(r + 4.0 * d - 512.0 / 255.0, 0.0, 1.0), 1.0);
}`;

class WebGLCompositor {
  constructor(gl, canvas) {
    this.gl = gl;
    this.canvas = canvas;
    const high = gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT);
    const program = gl.createProgram();
    for (const [type, source] of [[gl.VERTEX_SHADER, VERTEX], [gl.FRAGMENT_SHADER, FRAGMENT(high && high.precision > 0 ? 'highp' : 'mediump')]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const position = gl.getAttribLocation(program, 'position');
    gl.enableVertexAttribArray(position);
    gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 0, 0);
    this.textures = [0, 1].map((unit) => {
      const texture = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                   [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
        gl.texParameteri(gl.TEXTURE_2D, name, value);
      }
      return texture;
    });
    gl.uniform1i(gl.getUniformLocation(program, 'reference'), 0);
    gl.uniform1i(gl.getUniformLocation(program, 'difference'), 1);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  }

  get kind() { return 'webgl'; }

  compose(reference, difference, target) {
    const gl = this.gl;
    const { width, height } = difference;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    gl.viewport(0, 0, width, height);
    [reference, difference].forEach((image, unit) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, this.textures[unit]);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, gl.RGB, gl.UNSIGNED_BYTE, image);
    });
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    // Copied out in the same task, so the drawing buffer need not be kept.
    target.drawImage(this.canvas, 0, 0);
  }
}

class CanvasCompositor {
  constructor() {
    this.scratch = document.createElement('canvas');
    this.context = this.scratch.getContext('2d', { willReadFrequently: true });
    this.referenceImage = null;
    this.referenceOf = null;
  }

  get kind() { return '2d'; }

  pixels(image) {
    const { width, height } = image;
    if (this.scratch.width !== width || this.scratch.height !== height) {
      this.scratch.width = width;
      this.scratch.height = height;
    }
    this.context.drawImage(image, 0, 0);
    return this.context.getImageData(0, 0, width, height);
  }

  compose(reference, difference, target) {
    // The reference's pixels are read once for all the difference frames that follow it.
    if (this.referenceOf !== reference) {
      this.referenceImage = this.pixels(reference);
      this.referenceOf = reference;
    }
    const r = this.referenceImage.data;
    const out = this.pixels(difference);
    const d = out.data;
    for (let i = 0; i < d.length; i += 4) {
      d[i] = r[i] + 4 * d[i] - 512;
      d[i + 1] = r[i + 1] + 4 * d[i + 1] - 512;
      d[i + 2] = r[i + 2] + 4 * d[i + 2] - 512;
    }
    target.putImageData(out, 0, 0);
  }
}

// The WebGL compositor, or the 2D one where WebGL cannot be had (or `prefer2d` asks for it).
export function makeCompositor(prefer2d = false) {
  if (!prefer2d) {
    try {
      const canvas = document.createElement('canvas');
      const gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, premultipliedAlpha: false });
      if (gl) return new WebGLCompositor(gl, canvas);
    } catch (e) {
      // Falls through to the 2D canvas.
    }
  }
  return new CanvasCompositor();
}
