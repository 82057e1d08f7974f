#!/usr/bin/python3
"""The web viewer in WebKit (the engine of Safari): WebKitGTK's MiniBrowser driven through
WebKitWebDriver on an X display of its own (Xvfb), against the endpoint on loopback with the
tests' fake cameras: the log-in refuses a wrong password, and the right one shows camera 0.

Usage: webkit_test.py SERVER_PROGRAM SCREENSHOT_FOLDER
Exits 77 (skipped) when WebKitWebDriver, MiniBrowser, Xvfb or Selenium is missing."""

import os
import subprocess
import sys
import unittest

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
    import viewer_harness
    from viewer_harness import TestServer, wait_for, wait_for_picture
except ImportError:
    print('skipped: python3-selenium is not installed')
    sys.exit(77)

DRIVER = '/usr/bin/WebKitWebDriver'
BROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'
XVFB = '/usr/bin/Xvfb'
PASSWORD = 's3cret pass'


def start_display():
    """Xvfb on a display number it chooses itself, and that number."""
    read, write = os.pipe()
    display = subprocess.Popen([XVFB, '-displayfd', str(write), '-screen', '0', '1280x900x24', '-nolisten', 'tcp'],
                               pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    return display, f':{number}'


class WebKit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = TestServer(cls.server_program)
        cls.display, name = start_display()
        os.environ['DISPLAY'] = name
        options = webdriver.WebKitGTKOptions()
        options.binary_location = BROWSER
        options.add_argument('--automation')
        # The server's own authority is not the browser's: trusted as a user who installed it would.
        options.set_capability('acceptInsecureCerts', True)
        cls.driver = webdriver.WebKitGTK(executable_path=DRIVER, options=options)
        os.makedirs(cls.screenshots, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.display.terminate()
        cls.display.wait(timeout=10)
        cls.server.close()

    def log_in(self, password):
        self.driver.find_element(By.ID, 'password').send_keys(password)
        self.driver.execute_script("document.documentElement.dataset.sent = 'yes';")
        self.driver.find_element(By.ID, 'login').click()
        self.assertTrue(wait_for(lambda: self.driver.execute_script(
            "return document.readyState === 'complete' && document.documentElement.dataset.sent !== 'yes';")))

    def test_1_a_wrong_password_is_refused(self):
        self.driver.get(self.server.base + '/')
        self.log_in('wrong')
        self.assertEqual(self.driver.find_element(By.ID, 'message').text, 'Wrong password.')

    def test_2_the_first_picture(self):
        self.log_in(PASSWORD)
        self.assertTrue(wait_for(lambda: self.driver.execute_script(
            'return window.orveloStats ? window.orveloStats.frames : 0;') >= 3), 'no frames came')
        quality = wait_for_picture(self.driver, self.server, '#main-tile canvas', 0)
        compositor = self.driver.execute_script('return window.orveloStats.compositor;')
        print(f'camera 0 in WebKit ({compositor}): {quality:.1f} dB')
        self.assertGreaterEqual(quality, 25.0)
        self.driver.save_screenshot(os.path.join(self.screenshots, 'webkit.png'))


def main():
    missing = [program for program in (DRIVER, BROWSER, XVFB) if not os.access(program, os.X_OK)]
    return viewer_harness.run(WebKit, __doc__, missing[0] if missing else None)


if __name__ == '__main__':
    sys.exit(main())
