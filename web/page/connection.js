// The page's WebSocket to the server, opened again with a back-off (1 s, doubling to 30 s) when it
// closes, at once when the network comes back, and not at all once the session has ended (the
// page then reloads into the log-in).

const FIRST_PAUSE = 1000;
const LONGEST_PAUSE = 30000;

export class Connection {
  constructor({ onOpen, onText, onBinary, onState }) {
    this.handlers = { onOpen, onText, onBinary, onState };
    this.socket = null;
    this.wanted = false;
    this.pause = FIRST_PAUSE;
    this.timer = null;
    window.addEventListener('online', () => {
      if (this.wanted && !this.socket) this.openNow();
    });
  }

  start() {
    this.wanted = true;
    if (!this.socket) this.openNow();
  }

  stop() {
    this.wanted = false;
    clearTimeout(this.timer);
    this.timer = null;
    if (this.socket) {
      const socket = this.socket;
      this.socket = null;
      socket.close(1000, 'The page is hidden.');
    }
    this.handlers.onState('Paused');
  }

  // The first message of a connection came: the next failure starts the pauses afresh.
  confirmed() {
    this.pause = FIRST_PAUSE;
  }

  send(command) {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) this.socket.send(JSON.stringify(command));
  }

  sendBinary(bytes) {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) this.socket.send(bytes);
  }

  openNow() {
    clearTimeout(this.timer);
    this.timer = null;
    this.handlers.onState('Connecting…');
    const socket = new WebSocket(`wss://${location.host}/stream`);
    socket.binaryType = 'arraybuffer';
    this.socket = socket;
    socket.onopen = () => this.handlers.onOpen();
    socket.onmessage = (event) => {
      if (socket !== this.socket) return;
      if (typeof event.data === 'string') {
        this.handlers.onText(JSON.parse(event.data), event.timeStamp);
      } else {
        this.handlers.onBinary(new Uint8Array(event.data), event.timeStamp);
      }
    };
    socket.onclose = (event) => {
      if (socket !== this.socket) return;
      this.socket = null;
      if (this.wanted) this.retry(event.reason);
    };
  }

  async retry(reason) {
    // A session that has ended makes every upgrade fail: the log-in is what the page needs.
    try {
      const answer = await fetch('/session', { cache: 'no-store' });
      if (answer.status === 401) {
        location.reload();
        return;
      }
    } catch (e) {
      // The server is down or the network is: try again after the pause.
    }
    if (!this.wanted || this.socket) return;
    const seconds = Math.round(this.pause / 1000);
    this.handlers.onState(`${reason || 'Disconnected'} Trying again in ${seconds} s…`);
    this.timer = setTimeout(() => this.openNow(), this.pause);
    this.pause = Math.min(this.pause * 2, LONGEST_PAUSE);
  }
}
