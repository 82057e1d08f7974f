#include "capture/ip_camera_urls.h"

#include <gtest/gtest.h>

namespace {

IPCameraSettings Camera(std::string loginURL, std::string imageURL, std::string login = "admin",
                        std::string password = "pw") {
  IPCameraSettings s;
  s.server = "cam.local";
  s.port = 8080;
  s.login = std::move(login);
  s.password = std::move(password);
  s.loginURL = std::move(loginURL);
  s.imageURL = std::move(imageURL);
  return s;
}

TEST(IPCameraURLs, FillOnlyTheServerThePortAndTheFirstTwoPlaceholdersOfTheLogin) {
  const struct Case {
    IPCameraSettings settings;
    std::string login;
    std::string image;
  } cases[] = {
      {Camera("/login.cgi?$login_un=%s&$login_pw=%s&pda=1", "/showimg_pda.cgi?cam=1"),
       "http://cam.local:8080/login.cgi?$login_un=admin&$login_pw=pw&pda=1",
       "http://cam.local:8080/showimg_pda.cgi?cam=1"},
      // Every other percent sign is sent as typed: nothing is a format.
      {Camera("/l?u=%s&p=%s&x=%n%d%%", "/img?a=%n&b=%%&c=%s%20"),
       "http://cam.local:8080/l?u=admin&p=pw&x=%n%d%%", "http://cam.local:8080/img?a=%n&b=%%&c=%s%20"},
      {Camera("/l?u=%s&p=%s&again=%s", ""), "http://cam.local:8080/l?u=admin&p=pw&again=%s",
       "http://cam.local:8080"},
      {Camera("/l?u=%s", "/i"), "http://cam.local:8080/l?u=admin", "http://cam.local:8080/i"},
      {Camera("/l", "/i"), "http://cam.local:8080/l", "http://cam.local:8080/i"},
      // A login or password holding "%s" is put in as typed, and never filled itself.
      {Camera("/l?u=%s&p=%s", "/i", "%s%s", "a%sb"), "http://cam.local:8080/l?u=%s%s&p=a%sb",
       "http://cam.local:8080/i"},
      {Camera("%s%s", "/i", "", ""), "http://cam.local:8080", "http://cam.local:8080/i"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IPCameraLoginURL(c.settings), c.login) << c.settings.loginURL;
    EXPECT_EQ(IPCameraImageURL(c.settings), c.image) << c.settings.imageURL;
  }
  IPCameraSettings ports = Camera("/l", "/i");
  ports.server = "10.0.0.5";
  ports.port = 65535;
  EXPECT_EQ(IPCameraImageURL(ports), "http://10.0.0.5:65535/i");
}

}  // namespace
