#include "web/certificates.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using web::TlsIdentity;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

Certificate First(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  Certificate certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return certificate;
}

mode_t Mode(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Days between the certificate's start and end.
int SpanDays(X509* certificate) {
  int days = 0;
  int seconds = 0;
  ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate), X509_get0_notAfter(certificate));
  return days;
}

class Certificates : public ::testing::Test {
 protected:
  TlsIdentity Prepare(const std::vector<std::string>& names) {
    TlsIdentity identity;
    std::string error;
    EXPECT_TRUE(web::PrepareTlsIdentity(folder.Path().string(), names, identity, error)) << error;
    return identity;
  }
  testsupport::TempFolder folder;
  const std::vector<std::string> names = {"camhost", "localhost", "127.0.0.1", "192.168.7.9"};
};

// The first use makes an authority and a server certificate it signed: ECDSA P-256, the server's
// 825 days for Apple's limit, every name, for serving TLS; keys only for their owner.
TEST_F(Certificates, FirstUseMakesAnAuthorityAndAServerCertificate) {
  const TlsIdentity identity = Prepare(names);
  const Certificate authority = First(identity.caPem);
  const Certificate server = First(identity.chainPem);
  ASSERT_TRUE(authority && server);
  EXPECT_EQ(X509_verify(server.get(), X509_get0_pubkey(authority.get())), 1);
  EXPECT_EQ(X509_check_ca(authority.get()), 1);
  EXPECT_EQ(X509_check_ca(server.get()), 0);
  EXPECT_EQ(SpanDays(server.get()), 825);
  EXPECT_GE(SpanDays(authority.get()), 3650);
  EVP_PKEY* key = X509_get0_pubkey(server.get());
  EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_EC);
  char group[64] = {};
  size_t length = 0;
  EVP_PKEY_get_group_name(key, group, sizeof group, &length);
  EXPECT_STREQ(group, "prime256v1");
  EXPECT_NE(X509_get_extended_key_usage(server.get()) & XKU_SSL_SERVER, 0u);
  for (const char* host : {"camhost", "localhost"}) {
    EXPECT_EQ(X509_check_host(server.get(), host, 0, 0, nullptr), 1) << host;
  }
  for (const char* address : {"127.0.0.1", "192.168.7.9"}) {
    EXPECT_EQ(X509_check_ip_asc(server.get(), address, 0), 1) << address;
  }
  EXPECT_EQ(X509_check_host(server.get(), "other", 0, 0, nullptr), 0);
  std::vector<std::string> held = identity.names;
  std::sort(held.begin(), held.end());
  std::vector<std::string> wanted = names;
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(held, wanted);
  EXPECT_FALSE(identity.userCertificate);
  // SHA-256: 32 bytes as "AB:CD:...".
  EXPECT_EQ(identity.caFingerprint.size(), 32u * 3 - 1);
  EXPECT_NE(identity.caFingerprint, identity.serverFingerprint);

  EXPECT_EQ(Mode(folder.Path() / web::kCaKeyFile), 0600u);
  EXPECT_EQ(Mode(folder.Path() / web::kServerKeyFile), 0600u);
  EXPECT_NE(identity.chainPem.find(identity.caPem), std::string::npos);
}

// The next start uses the same files; new names make a new server certificate under the same
// authority, so a phone that trusts the authority goes on trusting.
TEST_F(Certificates, KeptUntilTheNamesChange) {
  const TlsIdentity first = Prepare(names);
  const TlsIdentity again = Prepare(names);
  EXPECT_EQ(again.serverFingerprint, first.serverFingerprint);
  EXPECT_EQ(again.caFingerprint, first.caFingerprint);

  const TlsIdentity moved = Prepare({"camhost", "localhost", "127.0.0.1", "10.1.1.5"});
  EXPECT_NE(moved.serverFingerprint, first.serverFingerprint);
  EXPECT_EQ(moved.caFingerprint, first.caFingerprint);
  const Certificate server = First(moved.chainPem);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "10.1.1.5", 0), 1);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "192.168.7.9", 0), 0);
}

// Makers at once (the running server renewing, the dialog or --setup showing the fingerprints)
// on a first use: one authority and one server certificate, the ones the folder keeps.
TEST_F(Certificates, MakersAtOnceShareOneAuthorityAndOneCertificate) {
  constexpr int kMakers = 8;
  std::vector<TlsIdentity> made(kMakers);
  {
    std::vector<std::jthread> makers;
    for (int i = 0; i < kMakers; ++i) makers.emplace_back([&, i] { made[static_cast<std::size_t>(i)] = Prepare(names); });
  }
  const TlsIdentity after = Prepare(names);
  for (const TlsIdentity& identity : made) {
    EXPECT_EQ(identity.caFingerprint, after.caFingerprint);
    EXPECT_EQ(identity.serverFingerprint, after.serverFingerprint);
  }
}

// A server certificate damaged, or not signed by the authority, is made again.
TEST_F(Certificates, DamagedServerCertificateIsMadeAgain) {
  const TlsIdentity first = Prepare(names);
  std::ofstream(folder.Path() / web::kServerCertificateFile) << "not a certificate";
  const TlsIdentity again = Prepare(names);
  EXPECT_NE(again.serverFingerprint, first.serverFingerprint);
  const Certificate server = First(again.chainPem);
  EXPECT_EQ(X509_verify(server.get(), X509_get0_pubkey(First(again.caPem).get())), 1);
}

// A certificate and key of the user's take the place of ours; a key of another certificate is
// refused; going back uses ours again.
TEST_F(Certificates, UserCertificateIsUsedInstead) {
  testsupport::TempFolder other;
  const TlsIdentity theirs = [&] {
    TlsIdentity identity;
    std::string error;
    EXPECT_TRUE(web::PrepareTlsIdentity(other.Path().string(), {"cam.example.org"}, identity, error));
    return identity;
  }();
  const auto certificateFile = other.Path() / web::kServerCertificateFile;
  const auto keyFile = other.Path() / web::kServerKeyFile;
  const TlsIdentity ours = Prepare(names);

  std::string error;
  EXPECT_FALSE(web::ImportUserCertificate(folder.Path().string(), certificateFile.string(),
                                          (folder.Path() / web::kServerKeyFile).string(), error));
  EXPECT_EQ(error, "The key does not belong to the certificate.");
  EXPECT_FALSE(web::ImportUserCertificate(folder.Path().string(), keyFile.string(), keyFile.string(), error));
  EXPECT_EQ(error, "The certificate file holds no PEM certificate.");
  EXPECT_FALSE(web::ImportUserCertificate(folder.Path().string(), (other.Path() / "missing").string(),
                                          keyFile.string(), error));
  EXPECT_FALSE(web::HasUserCertificate(folder.Path().string()));

  ASSERT_TRUE(web::ImportUserCertificate(folder.Path().string(), certificateFile.string(), keyFile.string(), error))
      << error;
  EXPECT_EQ(Mode(folder.Path() / web::kUserKeyFile), 0600u);
  const TlsIdentity used = Prepare(names);
  EXPECT_TRUE(used.userCertificate);
  EXPECT_EQ(used.serverFingerprint, theirs.serverFingerprint);
  EXPECT_EQ(used.names, std::vector<std::string>{"cam.example.org"});
  EXPECT_EQ(used.caFingerprint, ours.caFingerprint);

  web::RemoveUserCertificate(folder.Path().string());
  const TlsIdentity back = Prepare(names);
  EXPECT_FALSE(back.userCertificate);
  EXPECT_EQ(back.serverFingerprint, ours.serverFingerprint);
}

// Names a certificate cannot hold are left out; with none left there is no certificate.
TEST_F(Certificates, UnusableNamesAreLeftOut) {
  const TlsIdentity identity = Prepare({"bad name,DNS:evil", "localhost", "localhost"});
  EXPECT_EQ(identity.names, std::vector<std::string>{"localhost"});
  TlsIdentity none;
  std::string error;
  EXPECT_FALSE(web::PrepareTlsIdentity(folder.Path().string(), {"a b"}, none, error));
  EXPECT_EQ(error, "The web viewer has no name to put into its certificate.");
}

}  // namespace
