#pragma once
// A certificate authority made at test time, and a server certificate it signed for 127.0.0.1
// and localhost. Files live in a temporary folder that goes away with the object.
#include <filesystem>
#include <memory>

namespace orvessa::testing {

class TempFolder;

class TestCertificates {
 public:
  // Runs the `openssl` command; throws std::runtime_error when it fails.
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  std::filesystem::path authority_certificate() const;  // PEM: what a client trusts
  std::filesystem::path server_certificate() const;     // PEM, signed by the authority
  std::filesystem::path server_key() const;             // PEM, unencrypted

 private:
  std::unique_ptr<TempFolder> folder_;
};

}  // namespace orvessa::testing
