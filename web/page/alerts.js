// How a standby tells the user that a camera saw motion: a short sound, a vibration where the
// device has one, and a system notification where the user allowed them. The sound and the
// permission need the user's own touch, so they are prepared when standby is asked for.

export class Alerts {
  constructor() {
    this.audio = null;
  }

  prepare() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!this.audio && Context) this.audio = new Context();
    if (this.audio && this.audio.state === 'suspended') this.audio.resume();
    if ('Notification' in window && Notification.permission === 'default') Notification.requestPermission();
  }

  motion(site, camera) {
    this.beep();
    if (navigator.vibrate) navigator.vibrate([200, 100, 200]);
    if ('Notification' in window && Notification.permission === 'granted') {
      try {
        new Notification(site, { body: `Motion on ${camera}`, icon: '/icon-192.png', tag: 'orvelo-motion' });
      } catch (e) {
        // Browsers that show notifications only from a service worker have the sound and vibration.
      }
    }
  }

  beep() {
    if (!this.audio) return;
    const now = this.audio.currentTime;
    for (const [start, frequency] of [[0, 880], [0.18, 1320]]) {
      const tone = this.audio.createOscillator();
      const gain = this.audio.createGain();
      tone.frequency.value = frequency;
      gain.gain.setValueAtTime(0.0001, now + start);
      gain.gain.exponentialRampToValueAtTime(0.3, now + start + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, now + start + 0.15);
      tone.connect(gain).connect(this.audio.destination);
      tone.start(now + start);
      tone.stop(now + start + 0.16);
    }
  }
}
