/*
 * Generates a throwaway certificate authority and a server certificate with the openssl command
 * line. The files go into a TempFolder that the object owns and that deletes them when destroyed.
 * The constructor writes the server extension file, self-signs the authority, then makes a server
 * key and signing request. It then signs that request with the authority, so each step reads files
 * written by the one before.
 */
#include "support/test_certificates.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"

namespace orvessa::testing {
namespace {

void run(const std::string& command) {
  // Output is discarded. A nonzero exit status throws, with the command text lacking the
  // redirection.
  const std::string quiet = command + " >/dev/null 2>&1";
  if (std::system(quiet.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
}

}  // namespace

TestCertificates::TestCertificates() : folder_(std::make_unique<TempFolder>()) {
  // Single quotes keep a temporary path with spaces as one shell word.
  const std::string dir = "'" + folder_->str() + "'";
  folder_->write("server.ext",
                 "basicConstraints=CA:FALSE\n"
                 "keyUsage=critical,digitalSignature\n"
                 "extendedKeyUsage=serverAuth\n"
                 "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  run("openssl req -x509" + ec + " -keyout " + dir + "/ca.key -out " + dir +
      "/ca.pem -days 2 -subj '/CN=Orvessa Test Authority'"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
  // The request's subject is replaced at signing time only by the extensions in server.ext, which
  // supply the IP and DNS names.
  run("openssl req" + ec + " -keyout " + dir + "/server.key -out " + dir + "/server.csr -subj '/CN=127.0.0.1'");
  run("openssl x509 -req -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir +
      "/ca.key -CAcreateserial -out " + dir + "/server.pem -days 2 -extfile " + dir + "/server.ext");
}

TestCertificates::~TestCertificates() = default;

std::filesystem::path TestCertificates::authority_certificate() const { return folder_->path() / "ca.pem"; }
std::filesystem::path TestCertificates::server_certificate() const { return folder_->path() / "server.pem"; }
std::filesystem::path TestCertificates::server_key() const { return folder_->path() / "server.key"; }

}  // namespace orvessa::testing
