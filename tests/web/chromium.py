"""Debian's Chromium, headless, through its WebDriver, as the web viewer's browser tests and
benchmarks drive it."""

import os

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = '/usr/bin/chromium'
DRIVER = '/usr/bin/chromedriver'


def installed():
    return all(os.access(program, os.X_OK) for program in (CHROMIUM, DRIVER))


def start():
    """A headless browser with WebGL on the software renderer, that accepts the server's own
    certificate as a user who installed its authority would."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ['--headless=new', '--window-size=1024,768', '--disable-dev-shm-usage',
                     '--enable-unsafe-swiftshader', '--use-angle=swiftshader']:
        options.add_argument(argument)
    # The browser's own sandbox cannot run as root.
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.accept_insecure_certs = True
    return webdriver.Chrome(service=Service(DRIVER), options=options)
