#!/usr/bin/python3
"""The web viewer in a real browser: Debian's Chromium, headless, driven through its WebDriver,
against the endpoint on loopback with the tests' fake cameras (viewer_test_server).

Usage: browser_test.py SERVER_PROGRAM SCREENSHOT_FOLDER
Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import base64
import http.client
import os
import ssl
import sys
import time
import unittest
import urllib.parse

try:
    from selenium.webdriver.common.by import By
    import chromium
    import viewer_harness
    from viewer_harness import TestServer, wait_for, wait_for_picture
except ImportError:
    print('skipped: python3-selenium is not installed')
    sys.exit(77)

PASSWORD = 's3cret pass'


class Viewer(unittest.TestCase):
    """One browser and one server for the whole run: the steps build on each other, in order."""

    @classmethod
    def setUpClass(cls):
        cls.server = TestServer(cls.server_program)
        cls.driver = chromium.start()
        cls.driver.set_script_timeout(20)
        os.makedirs(cls.screenshots, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.close()

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(self.screenshots, name + '.png'))

    def script(self, text, *arguments):
        return self.driver.execute_script(text, *arguments)

    def stats(self):
        return self.script('return window.orveloStats ? JSON.parse(JSON.stringify(window.orveloStats)) : null;')

    def frames(self):
        stats = self.stats()
        return stats['frames'] if stats else 0

    def wait_for_picture(self, selector, camera):
        return wait_for_picture(self.driver, self.server, selector, camera)

    def https(self):
        return http.client.HTTPSConnection('127.0.0.1', self.server.port,
                                           context=ssl.create_default_context(cafile=self.server.ca), timeout=10)

    def log_in(self, password):
        self.assertTrue(viewer_harness.log_in(self.driver, password))

    def message(self):
        return viewer_harness.message(self.driver)

    def test_01_without_a_session_only_the_log_in(self):
        self.driver.get(self.server.base + '/')
        self.assertEqual(self.driver.title, 'Orvelo Server')
        self.assertTrue(self.driver.find_elements(By.ID, 'password'))
        status = self.driver.execute_async_script(
            "const done = arguments[0]; fetch('/app.js').then((r) => done(r.status), () => done(0));")
        self.assertEqual(status, 401)
        opened = self.driver.execute_async_script("""
            const done = arguments[0];
            const socket = new WebSocket(`wss://${location.host}/stream`);
            socket.onopen = () => done('opened');
            socket.onclose = () => done('refused');""")
        self.assertEqual(opened, 'refused')
        self.shot('login')

    def test_02_upgrade_wants_the_cookie_and_the_own_origin(self):
        connection = self.https()
        connection.request('POST', '/login', urllib.parse.urlencode({'password': PASSWORD}),
                           {'Content-Type': 'application/x-www-form-urlencoded'})
        answer = connection.getresponse()
        answer.read()
        self.assertEqual(answer.status, 303)
        cookie = answer.getheader('Set-Cookie').split(';')[0]
        upgrade = {'Connection': 'Upgrade', 'Upgrade': 'websocket', 'Sec-WebSocket-Version': '13',
                   'Sec-WebSocket-Key': base64.b64encode(os.urandom(16)).decode()}
        for headers, status in [({'Origin': self.server.base}, 401),
                                ({'Origin': 'https://evil.example', 'Cookie': cookie}, 403),
                                ({'Origin': self.server.base, 'Cookie': cookie}, 101)]:
            connection = self.https()
            connection.request('GET', '/stream', headers={**upgrade, **headers})
            self.assertEqual(connection.getresponse().status, status, headers)
            connection.close()

    def test_03_wrong_passwords_are_refused_and_slowed(self):
        self.driver.get(self.server.base + '/')
        for _ in range(4):
            self.log_in('wrong')
            self.assertEqual(self.message(), 'Wrong password.')
        self.log_in('wrong')
        self.assertEqual(self.message(), 'Too many wrong passwords. Try again in 30 seconds.')
        self.shot('login-slowed')
        self.log_in(PASSWORD)
        self.assertTrue(self.message().startswith('Too many wrong passwords.'))
        self.server.ask('advance 30000')
        self.log_in(PASSWORD)
        self.assertTrue(self.driver.find_elements(By.ID, 'views'))

    def test_04_the_canvas_shows_camera_0(self):
        self.assertTrue(wait_for(lambda: self.frames() >= 3), 'no frames came')
        self.assertEqual(self.stats()['compositor'], 'webgl')
        quality = self.wait_for_picture('#main-tile canvas', 0)
        print(f'camera 0 on the WebGL canvas: {quality:.1f} dB')
        self.assertGreaterEqual(quality, 25.0)
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, '#main-tile .name').text, 'Street')
        self.assertEqual(self.driver.find_element(By.ID, 'site').text, 'Browser Test')
        self.shot('viewer')

    def test_05_switching_shows_camera_1(self):
        self.driver.find_element(By.CSS_SELECTOR, '#thumbs .tile[data-camera="1"]').click()
        self.assertTrue(wait_for(lambda: self.script(
            "return document.getElementById('main-tile').dataset.camera === '1';")))
        quality = self.wait_for_picture('#main-tile canvas', 1)
        print(f'camera 1 after the switch: {quality:.1f} dB')
        self.assertGreaterEqual(quality, 25.0)

    def test_06_the_grid_shows_both(self):
        self.driver.find_element(By.ID, 'layout').click()
        for camera in (0, 1):
            selector = f'#views.grid > .tile[data-camera="{camera}"] canvas'
            quality = self.wait_for_picture(selector, camera)
            print(f'camera {camera} in the grid: {quality:.1f} dB')
            self.assertGreaterEqual(quality, 25.0)
        self.shot('grid')
        self.driver.find_element(By.ID, 'layout').click()
        self.assertTrue(wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, '#main-tile canvas')))

    def test_07_recording_switches_the_lamp(self):
        camera = self.script("return document.getElementById('main-tile').dataset.camera;")
        lamp = '#main-tile .lamp.on'
        self.driver.find_element(By.CSS_SELECTOR, '#main-tile button.record').click()
        self.assertTrue(wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, lamp)))
        self.assertEqual(self.server.ask(f'recording {camera}'), 'recording 1')
        self.shot('recording')
        self.driver.find_element(By.CSS_SELECTOR, '#main-tile button.record').click()
        self.assertTrue(wait_for(lambda: not self.driver.find_elements(By.CSS_SELECTOR, lamp)))
        self.assertEqual(self.server.ask(f'recording {camera}'), 'recording 0')

    def test_08_standby_ends_with_motion(self):
        self.driver.find_element(By.ID, 'thumbs').find_element(By.CSS_SELECTOR, '.tile[data-camera="0"]').click()
        self.assertTrue(wait_for(lambda: self.script(
            "return document.getElementById('main-tile').dataset.camera === '0';")))
        self.driver.find_element(By.ID, 'standby').click()
        overlay = self.driver.find_element(By.ID, 'standby-overlay')
        self.assertTrue(wait_for(overlay.is_displayed))
        self.shot('standby')
        self.server.ask('motion 1')
        self.assertTrue(wait_for(lambda: not overlay.is_displayed()))
        self.assertEqual(self.driver.find_element(By.ID, 'status').text, 'Motion on Mirror')
        self.assertGreaterEqual(self.wait_for_picture('#main-tile canvas', 1), 25.0)
        self.shot('motion')

    def test_09_the_2d_canvas_where_webgl_is_missing(self):
        self.driver.get(self.server.base + '/?canvas=2d')
        self.assertTrue(wait_for(lambda: self.frames() >= 3))
        self.assertEqual(self.stats()['compositor'], '2d')
        quality = self.wait_for_picture('#main-tile canvas', 0)
        print(f'camera 0 on the 2D canvas: {quality:.1f} dB')
        self.assertGreaterEqual(quality, 25.0)

    def test_10_reconnects_after_the_server_restarts(self):
        self.assertTrue(wait_for(lambda: self.frames() >= 3))
        self.server.ask('stop')
        self.server.ask('start')
        restarted = time.monotonic()
        before = self.frames()
        self.assertTrue(wait_for(lambda: self.frames() > before + 2, timeout=5.0), 'no frames within 5 s')
        print(f'frames again {time.monotonic() - restarted:.2f} s after the restart')

    def test_11_a_badge_when_no_frame_came(self):
        self.server.ask('stop')
        badge = self.driver.find_element(By.CSS_SELECTOR, '#main-tile .badge')
        self.assertTrue(wait_for(badge.is_displayed, timeout=8.0))
        self.assertTrue(badge.text.startswith('No picture for'))
        self.shot('no-picture')
        self.server.ask('start')
        self.driver.refresh()
        self.assertTrue(wait_for(lambda: self.frames() >= 3))

    def test_12_the_acknowledgement_round_trip(self):
        self.assertTrue(wait_for(lambda: len(self.stats()['acknowledgementMs']) >= 20))
        delays = sorted(self.stats()['acknowledgementMs'])
        print(f'record to acknowledgement: median {delays[len(delays) // 2]:.1f} ms over {len(delays)} records')

    def test_13_on_a_phone_sized_screen(self):
        self.driver.set_window_size(412, 860)
        self.assertGreaterEqual(self.wait_for_picture('#main-tile canvas', 0), 25.0)
        self.shot('phone')
        self.driver.find_element(By.ID, 'layout').click()
        for camera in (0, 1):
            self.assertGreaterEqual(self.wait_for_picture(f'#views.grid > .tile[data-camera="{camera}"] canvas', camera), 25.0)
        self.shot('phone-grid')


def main():
    return viewer_harness.run(Viewer, __doc__, None if chromium.installed() else 'chromium or chromium-driver')


if __name__ == '__main__':
    sys.exit(main())
