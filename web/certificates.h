// The web viewer's TLS identity. On first use the server makes a small certificate authority of
// its own and a server certificate signed by it (ECDSA P-256; the server certificate valid 825
// days, the most Apple's devices accept, for the host name, every address the server listens on
// and localhost). The server certificate is made again when those names change or it nears its
// end; the authority stays, so a phone that trusts it once goes on trusting. A certificate and
// key of the user's (from their own domain) are used instead when they have been imported.
// Everything lives in the settings folder, the keys with mode 0600.
#pragma once

#include <string>
#include <vector>

namespace web {

struct TlsIdentity {
  // The server certificate followed by the certificates that vouch for it, PEM.
  std::string chainPem;
  std::string keyPem;
  // Our authority's certificate, served at /ca.crt so a phone can trust it.
  std::string caPem;
  std::string caFingerprint;      // SHA-256 of the DER, "AB:CD:..."
  std::string serverFingerprint;  // of the certificate the server presents
  // The DNS names and addresses the presented certificate holds.
  std::vector<std::string> names;
  bool userCertificate = false;
};

// The files, by name within the settings folder.
inline constexpr const char* kCaKeyFile = "web-ca.key";
inline constexpr const char* kCaCertificateFile = "web-ca.crt";
inline constexpr const char* kServerKeyFile = "web-server.key";
inline constexpr const char* kServerCertificateFile = "web-server.crt";
inline constexpr const char* kUserKeyFile = "web-user.key";
inline constexpr const char* kUserCertificateFile = "web-user.crt";
// Held while the files above are read and made.
inline constexpr const char* kCertificatesLockFile = "web-certificates.lock";

// Loads the identity from `folder`, making what is missing or stale for `names` (host names and
// dotted addresses). False with `error` when a file cannot be read or written or a key made.
bool PrepareTlsIdentity(const std::string& folder, const std::vector<std::string>& names, TlsIdentity& out,
                        std::string& error);

// Checks a PEM certificate (chain) and its private key, that they belong together, and copies
// them into `folder`, where they take the place of the server's own certificate.
bool ImportUserCertificate(const std::string& folder, const std::string& certificateFile,
                           const std::string& keyFile, std::string& error);
// Goes back to the server's own certificate.
void RemoveUserCertificate(const std::string& folder);
bool HasUserCertificate(const std::string& folder);

}  // namespace web
