#!/usr/bin/python3
"""The page's acknowledgement round trip in headless Chromium on loopback: from a record's arrival
in the page to its acknowledgement (decoded, drawn, acknowledged), at each of the codec's sizes,
against the endpoint with the tests' fake cameras (tests/web/viewer_test_server), camera 0 playing
recorded frames.

Usage: ack_round_trip.py SERVER_PROGRAM [SECONDS_PER_SIZE]"""

import os
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'web'))
import chromium  # noqa: E402

SIZES = ['176x144', '320x240', '352x288']


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 20.0
    folder = tempfile.mkdtemp(prefix='orvelo-web-bench-')
    server = subprocess.Popen([sys.argv[1], folder, 'moving'], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline().split()[1])
    driver = chromium.start()
    try:
        base = f'https://127.0.0.1:{port}'
        driver.get(base + '/')
        driver.find_element(By.ID, 'password').send_keys('s3cret pass')
        driver.find_element(By.ID, 'login').click()
        deadline = time.monotonic() + 10
        while not driver.find_elements(By.ID, 'views') and time.monotonic() < deadline:
            time.sleep(0.1)
        for compositor in ('webgl', '2d'):
            for size in SIZES:
                query = f'?size={size}' + ('&canvas=2d' if compositor == '2d' else '')
                driver.get(base + '/' + query)
                time.sleep(seconds)
                stats = driver.execute_script('return JSON.parse(JSON.stringify(window.orveloStats));')
                delays = sorted(stats['acknowledgementMs'])
                if not delays:
                    print(f'{size} {compositor}: no frames')
                    continue
                median = delays[len(delays) // 2]
                p90 = delays[int(len(delays) * 0.9)]
                print(f'{size} {stats["compositor"]:5}: {stats["frames"]} frames, record to acknowledgement '
                      f'median {median:.1f} ms, p90 {p90:.1f} ms (last {len(delays)})')
    finally:
        driver.quit()
        server.stdin.write('quit\n')
        server.stdin.flush()
        server.wait(timeout=10)
    return 0


if __name__ == '__main__':
    sys.exit(main())
