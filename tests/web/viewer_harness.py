"""What the web viewer's browser tests share: the test server (viewer_test_server) spoken to a
line at a time, the canvas's pixels read from the page, and their PSNR against what the camera
shows."""

import base64
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest


class TestServer:
    """viewer_test_server, spoken to a line at a time."""

    def __init__(self, program):
        self.folder = tempfile.mkdtemp(prefix='orvelo-web-')
        self.process = subprocess.Popen([program, self.folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        first = self.process.stdout.readline().split()
        if len(first) != 2 or first[0] != 'port':
            raise RuntimeError('the test server did not start')
        self.port = int(first[1])
        self.base = f'https://127.0.0.1:{self.port}'
        self.ca = os.path.join(self.folder, 'web-ca.crt')

    def ask(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if answer.startswith('error'):
            raise RuntimeError(f'{line}: {answer}')
        return answer

    def reference(self, camera, width, height):
        path = os.path.join(self.folder, f'reference-{camera}-{width}x{height}.ppm')
        self.ask(f'reference {camera} {width} {height} {path}')
        with open(path, 'rb') as f:
            data = f.read()
        # "P6\nW H\n255\n" then the pixels.
        header_end = 0
        for _ in range(3):
            header_end = data.index(b'\n', header_end) + 1
        return data[header_end:]

    def close(self):
        try:
            self.ask('quit')
        except (BrokenPipeError, RuntimeError):
            pass
        self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)


def psnr(a, b):
    if len(a) != len(b) or not a:
        return 0.0
    total = sum((x - y) * (x - y) for x, y in zip(a, b))
    if total == 0:
        return math.inf
    return 10 * math.log10(255 * 255 / (total / len(a)))


def wait_for(condition, timeout=10.0, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def log_in(driver, password):
    """Sends the log-in form with `password`; true once the page the server answers with has
    loaded."""
    field = driver.find_element('id', 'password')
    field.clear()
    field.send_keys(password)
    driver.execute_script("document.documentElement.dataset.sent = 'yes';")
    driver.find_element('id', 'login').click()
    return wait_for(lambda: driver.execute_script(
        "return document.readyState === 'complete' && document.documentElement.dataset.sent !== 'yes';"))


def message(driver):
    """The log-in page's message; empty on any other page."""
    found = driver.find_elements('id', 'message')
    return found[0].text if found else ''


CANVAS_PIXELS = """
const canvas = document.querySelector(arguments[0]);
if (!canvas || !canvas.width) return null;
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
const rgb = new Uint8Array(canvas.width * canvas.height * 3);
for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
  rgb[j] = data[i]; rgb[j + 1] = data[i + 1]; rgb[j + 2] = data[i + 2];
}
let text = '';
for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
return [canvas.width, canvas.height, btoa(text)];
"""



def canvas_psnr(driver, server, selector, camera):
    """The PSNR of the canvas at `selector` against what `camera` shows at the canvas's size."""
    pixels = driver.execute_script(CANVAS_PIXELS, selector)
    if not pixels:
        return 0.0
    width, height, data = pixels
    return psnr(base64.b64decode(data), server.reference(camera, width, height))


def wait_for_picture(driver, server, selector, camera, least=25.0, timeout=10.0):
    """The best PSNR the canvas reached, once it reached `least` or the time ran out."""
    best = [0.0]

    def good():
        best[0] = max(best[0], canvas_psnr(driver, server, selector, camera))
        return best[0] >= least
    wait_for(good, timeout, 0.2)
    return best[0]


def run(case, usage, missing):
    """Runs the steps of the test case `case` in order, failing fast, with the test server's
    program and the screenshot folder from the command line (set on the case as
    `server_program` and `screenshots`). 77 (skipped) when `missing` names what is not
    installed."""
    if len(sys.argv) != 3:
        print(usage)
        return 2
    case.server_program, case.screenshots = sys.argv[1], sys.argv[2]
    if missing:
        print(f'skipped: {missing} is not installed')
        return 77
    result = unittest.TextTestRunner(verbosity=2, failfast=True).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(case))
    return 0 if result.wasSuccessful() else 1
