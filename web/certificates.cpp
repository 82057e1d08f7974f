#include "web/certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "web/replaced_file.h"
#include "web/secrets.h"

namespace web {

namespace {

constexpr long kServerDays = 825;
constexpr long kAuthorityDays = 10 * 365;
// A server certificate this close to its end is made again.
constexpr long kRenewDays = 30;
// Certificates start an hour back, for clocks that lag; the whole span stays within its days.
constexpr long kBackdateSeconds = 3600;

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

std::string Path(const std::string& folder, const char* name) { return folder + "/" + name; }

// Holds the folder's certificates for one maker at a time, across threads and processes (the
// running server renews them while `--setup` or the dialog shows them): a key and a certificate
// are two files, and two makers at once could leave one's key beside the other's certificate,
// or two authorities. Without a lock file (a folder that cannot be written), nothing is held:
// nothing can be made there either.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(Path(folder, kCertificatesLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  const int fd_;
};

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

Key ParseKey(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Every certificate of a PEM text, in order.
std::vector<Certificate> ParseCertificates(const std::string& pem) {
  std::vector<Certificate> out;
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) out.emplace_back(x);
  return out;
}

std::string KeyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string CertificatePem(X509* certificate) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string Fingerprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(certificate, EVP_sha256(), digest, &length);
  return ColonHex({digest, length});
}

bool IsAddress(const std::string& name) {
  ASN1_OCTET_STRING* address = a2i_IPADDRESS(name.c_str());
  ASN1_OCTET_STRING_free(address);
  return address != nullptr;
}

// A DNS name of letters, digits, hyphens and dots; anything else cannot go into the certificate.
bool IsDnsName(const std::string& name) {
  return !name.empty() && name.size() < 254 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

// The names of `names` a certificate can hold, without repeats, in a stable order.
std::vector<std::string> Usable(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if ((IsAddress(name) || IsDnsName(name)) && seen.insert(name).second) out.push_back(name);
  }
  return out;
}

// The DNS names and addresses of a certificate's subject alternative names.
std::vector<std::string> NamesOf(X509* certificate) {
  std::vector<std::string> out;
  std::unique_ptr<GENERAL_NAMES, Free> names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type == GEN_DNS) {
      const ASN1_IA5STRING* dns = name->d.dNSName;
      out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                       static_cast<std::size_t>(ASN1_STRING_length(dns)));
    } else if (name->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = name->d.iPAddress;
      if (ASN1_STRING_length(ip) == 4) {
        const unsigned char* b = ASN1_STRING_get0_data(ip);
        out.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                      std::to_string(b[3]));
      }
    }
  }
  return out;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// A certificate for `key` named `commonName`, valid `days`, signed by `issuerKey` as `issuer`
// (itself when issuer is null). `extensions` are added in order.
Certificate MakeCertificate(EVP_PKEY* key, const std::string& commonName, long days, X509* issuer,
                            EVP_PKEY* issuerKey, const std::vector<std::pair<int, std::string>>& extensions) {
  Certificate certificate(X509_new());
  if (!certificate) return nullptr;
  X509* x = certificate.get();
  X509_set_version(x, 2);
  // A random positive serial of 127 bits.
  std::unique_ptr<BIGNUM, Free> serial(BN_new());
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x))) {
    return nullptr;
  }
  std::time_t start = std::time(nullptr) - kBackdateSeconds;
  X509_time_adj_ex(X509_getm_notBefore(x), 0, 0, &start);
  X509_time_adj_ex(X509_getm_notAfter(x), static_cast<int>(days), 0, &start);
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Orvelo Server"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));
  X509_set_pubkey(x, key);
  for (const auto& [nid, value] : extensions) {
    if (!AddExtension(x, signer, nid, value)) return nullptr;
  }
  if (X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) <= 0) return nullptr;
  return certificate;
}

Key MakeKey() { return Key(EVP_EC_gen("P-256")); }

std::string AltNames(const std::vector<std::string>& names) {
  std::string value;
  for (const std::string& name : names) {
    if (!value.empty()) value += ',';
    value += (IsAddress(name) ? "IP:" : "DNS:") + name;
  }
  return value;
}

// True when `certificate` (whose key is `key`) was signed by `authority`, holds exactly `names`
// and does not end within kRenewDays.
bool StillGood(X509* certificate, EVP_PKEY* key, X509* authority, const std::vector<std::string>& names) {
  EVP_PKEY* authorityKey = X509_get0_pubkey(authority);
  if (authorityKey == nullptr || X509_verify(certificate, authorityKey) != 1) return false;
  if (X509_check_private_key(certificate, key) != 1) return false;
  std::vector<std::string> held = NamesOf(certificate);
  std::vector<std::string> wanted = names;
  std::sort(held.begin(), held.end());
  std::sort(wanted.begin(), wanted.end());
  if (held != wanted) return false;
  std::time_t renewAt = std::time(nullptr) + kRenewDays * 24 * 3600;
  return X509_cmp_time(X509_get0_notAfter(certificate), &renewAt) > 0;
}

// A key and the certificates that go with it, as two files of the folder hold them.
struct KeyPair {
  std::string keyPem;
  std::string chainPem;
  Key key;
  std::vector<Certificate> chain;
};

// True when both files read and parse, and the key is the first certificate's.
bool ReadPair(const std::string& folder, const char* keyFile, const char* certificateFile, KeyPair& pair) {
  if (!ReadFile(Path(folder, keyFile), pair.keyPem) || !ReadFile(Path(folder, certificateFile), pair.chainPem)) {
    return false;
  }
  pair.key = ParseKey(pair.keyPem);
  pair.chain = ParseCertificates(pair.chainPem);
  return pair.key && !pair.chain.empty() && X509_check_private_key(pair.chain[0].get(), pair.key.get()) == 1;
}

// The pair of `keyFile` and `certificateFile` when `good` takes it; otherwise a new key and the
// certificate `make` gives for it, written to the two files (the key for its owner only).
bool LoadOrMake(const std::string& folder, const char* keyFile, const char* certificateFile, const std::string& what,
                const std::function<bool(X509*, EVP_PKEY*)>& good, const std::function<Certificate(EVP_PKEY*)>& make,
                Key& key, Certificate& certificate, std::string& error) {
  KeyPair pair;
  if (ReadPair(folder, keyFile, certificateFile, pair) && good(pair.chain[0].get(), pair.key.get())) {
    key = std::move(pair.key);
    certificate = std::move(pair.chain[0]);
    return true;
  }
  key = MakeKey();
  if (key) certificate = make(key.get());
  if (!key || !certificate) {
    error = "Cannot make the web viewer's " + what + ".";
    return false;
  }
  if (!ReplaceFile(Path(folder, keyFile), KeyPem(key.get()), 0600) ||
      !ReplaceFile(Path(folder, certificateFile), CertificatePem(certificate.get()), 0644)) {
    error = "Cannot write the web viewer's " + what + " in " + folder + ".";
    return false;
  }
  return true;
}

// Our authority: kept once made, whatever the names.
bool PrepareAuthority(const std::string& folder, Key& key, Certificate& certificate, std::string& error) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string name = std::string("Orvelo Server authority ") + host;
  return LoadOrMake(
      folder, kCaKeyFile, kCaCertificateFile, "certificate authority", [](X509*, EVP_PKEY*) { return true; },
      [&](EVP_PKEY* k) {
        return MakeCertificate(k, name, kAuthorityDays, nullptr, nullptr,
                               {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}});
      },
      key, certificate, error);
}

// The server certificate: made again when it no longer fits the authority or the names.
bool PrepareServer(const std::string& folder, EVP_PKEY* authorityKey, X509* authority,
                   const std::vector<std::string>& names, Key& key, Certificate& certificate, std::string& error) {
  return LoadOrMake(
      folder, kServerKeyFile, kServerCertificateFile, "server certificate",
      [&](X509* held, EVP_PKEY* heldKey) { return StillGood(held, heldKey, authority, names); },
      [&](EVP_PKEY* k) {
        return MakeCertificate(k, names.front(), kServerDays, authority, authorityKey,
                               {{NID_basic_constraints, "critical,CA:FALSE"},
                                {NID_key_usage, "critical,digitalSignature"},
                                {NID_ext_key_usage, "serverAuth"},
                                {NID_subject_key_identifier, "hash"},
                                {NID_authority_key_identifier, "keyid:always"},
                                {NID_subject_alt_name, AltNames(names)}});
      },
      key, certificate, error);
}

// The user's certificate and key, when imported: the chain and key as they are.
bool LoadUser(const std::string& folder, TlsIdentity& out) {
  KeyPair pair;
  if (!ReadPair(folder, kUserKeyFile, kUserCertificateFile, pair)) return false;
  out.chainPem = pair.chainPem;
  out.keyPem = pair.keyPem;
  out.serverFingerprint = Fingerprint(pair.chain[0].get());
  out.names = NamesOf(pair.chain[0].get());
  out.userCertificate = true;
  return true;
}

}  // namespace

bool PrepareTlsIdentity(const std::string& folder, const std::vector<std::string>& names, TlsIdentity& out,
                        std::string& error) {
  const std::vector<std::string> usable = Usable(names);
  if (usable.empty()) {
    error = "The web viewer has no name to put into its certificate.";
    return false;
  }
  const FolderLock lock(folder);
  Key authorityKey;
  Certificate authority;
  if (!PrepareAuthority(folder, authorityKey, authority, error)) return false;
  out = TlsIdentity{};
  out.caPem = CertificatePem(authority.get());
  out.caFingerprint = Fingerprint(authority.get());
  if (LoadUser(folder, out)) return true;
  Key key;
  Certificate certificate;
  if (!PrepareServer(folder, authorityKey.get(), authority.get(), usable, key, certificate, error)) return false;
  out.chainPem = CertificatePem(certificate.get()) + out.caPem;
  out.keyPem = KeyPem(key.get());
  out.serverFingerprint = Fingerprint(certificate.get());
  out.names = usable;
  return true;
}

bool ImportUserCertificate(const std::string& folder, const std::string& certificateFile, const std::string& keyFile,
                           std::string& error) {
  std::string chainPem;
  std::string keyPem;
  if (!ReadFile(certificateFile, chainPem)) {
    error = "Cannot read the certificate file " + certificateFile + ".";
    return false;
  }
  if (!ReadFile(keyFile, keyPem)) {
    error = "Cannot read the key file " + keyFile + ".";
    return false;
  }
  std::vector<Certificate> chain = ParseCertificates(chainPem);
  if (chain.empty()) {
    error = "The certificate file holds no PEM certificate.";
    return false;
  }
  Key key = ParseKey(keyPem);
  if (!key) {
    error = "The key file holds no PEM private key without a passphrase.";
    return false;
  }
  if (X509_check_private_key(chain[0].get(), key.get()) != 1) {
    error = "The key does not belong to the certificate.";
    return false;
  }
  const FolderLock lock(folder);
  if (!ReplaceFile(Path(folder, kUserKeyFile), keyPem, 0600) ||
      !ReplaceFile(Path(folder, kUserCertificateFile), chainPem, 0644)) {
    error = "Cannot write the certificate in " + folder + ".";
    return false;
  }
  return true;
}

void RemoveUserCertificate(const std::string& folder) {
  const FolderLock lock(folder);
  std::remove(Path(folder, kUserKeyFile).c_str());
  std::remove(Path(folder, kUserCertificateFile).c_str());
}

bool HasUserCertificate(const std::string& folder) {
  struct stat info{};
  return ::stat(Path(folder, kUserCertificateFile).c_str(), &info) == 0;
}

}  // namespace web
