// SHA-256 digests, as lower-case hexadecimal: how a sweep names the scripts
// it ran, its plans and the files its runs wrote.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A digest taken piece by piece, as a file is written.
class digest_sha256 {
  public:
    digest_sha256();
    ~digest_sha256();
    digest_sha256(const digest_sha256&) = delete;
    digest_sha256& operator=(const digest_sha256&) = delete;

    void add(const void* data, std::size_t size);
    void add(const std::string& text) { add(text.data(), text.size()); }
    // The digest of everything added; the digest starts again afterwards.
    std::string hex();

  private:
    struct state;
    std::unique_ptr<state> state_;
};

std::string digest_sha256_hex(const void* data, std::size_t size);
inline std::string digest_sha256_hex(const std::string& text) {
    return digest_sha256_hex(text.data(), text.size());
}
