#!/usr/bin/python3
"""Debian's Chromium, headless, for a test written in another language: the test starts this
program (in its own network namespace, which the browser then shares) and sends one command a
line on standard input; each gets one line on standard output, "ok" and a JSON value, or
"error" and why.
  open URL              loads the page; answers its title
  log-in PASSWORD       sends the log-in form and waits for the page the server answers with;
                        answers the text of its message ("" without one)
  click SELECTOR        clicks the element
  script JS             runs JS as the body of a function; answers what it returns
  async JS              the same for JS that calls arguments[0] with its result
  canvas FILE SELECTOR  writes the canvas's pixels to FILE as a binary PPM; answers [width,
                        height], or null when there is no such canvas or it is empty
  shot FILE             saves a screenshot of the page
  quit
The first line is "ready" once the browser runs.

Usage: browser_agent.py LOG_FILE
Exits 77 (skipped) when Chromium, its driver or Selenium is missing; the browser's and the
driver's own messages go to LOG_FILE."""

import base64
import json
import os
import sys

if len(sys.argv) != 2:
    print(__doc__)
    sys.exit(2)
# Standard output carries the answers alone.
with open(sys.argv[1], 'a') as log:
    os.dup2(log.fileno(), 2)

try:
    import chromium
    import viewer_harness
    from selenium.webdriver.common.by import By
except ImportError:
    print('skipped: python3-selenium is not installed', flush=True)
    sys.exit(77)


def write_ppm(path, width, height, rgb):
    with open(path, 'wb') as f:
        f.write(f'P6\n{width} {height}\n255\n'.encode() + rgb)


def run(driver, command, argument):
    if command == 'open':
        driver.get(argument)
        return driver.title
    if command == 'log-in':
        if not viewer_harness.log_in(driver, argument):
            raise RuntimeError('no page came after the log-in')
        return viewer_harness.message(driver)
    if command == 'click':
        driver.find_element(By.CSS_SELECTOR, argument).click()
        return None
    if command == 'script':
        return driver.execute_script(argument)
    if command == 'async':
        return driver.execute_async_script(argument)
    if command == 'canvas':
        path, selector = argument.split(' ', 1)
        pixels = driver.execute_script(viewer_harness.CANVAS_PIXELS, selector)
        if not pixels:
            return None
        width, height, data = pixels
        write_ppm(path, width, height, base64.b64decode(data))
        return [width, height]
    if command == 'shot':
        if not driver.save_screenshot(argument):
            raise RuntimeError(f'no screenshot saved to {argument}')
        return None
    raise RuntimeError(f'unknown command {command}')


def main():
    if not chromium.installed():
        print('skipped: chromium or chromium-driver is not installed', flush=True)
        return 77
    driver = chromium.start()
    driver.set_script_timeout(20)
    print('ready', flush=True)
    try:
        for line in sys.stdin:
            command, _, argument = line.rstrip('\n').partition(' ')
            if command == 'quit':
                break
            try:
                answer = 'ok ' + json.dumps(run(driver, command, argument))
            except Exception as error:  # every failure is the test's to report, and the agent goes on
                answer = 'error ' + ' '.join(f'{type(error).__name__}: {error}'.split())
            print(answer, flush=True)
    finally:
        driver.quit()
    return 0


if __name__ == '__main__':
    sys.exit(main())
