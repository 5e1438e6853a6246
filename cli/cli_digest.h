// SHA-256 digests, as lower-case hexadecimal: how a sweep names the scripts
// it ran, its plans and the files its runs wrote.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A digest taken piece by piece, as a file is written.
class cli_digest {
  public:
    cli_digest();
    ~cli_digest();
    cli_digest(const cli_digest&) = delete;
    cli_digest& operator=(const cli_digest&) = delete;

    void add(const void* data, std::size_t size);
    void add(const std::string& text) { add(text.data(), text.size()); }
    // The digest of everything added; the digest starts again afterwards.
    std::string hex();

  private:
    struct state;
    std::unique_ptr<state> state_;
};

std::string cli_sha256(const void* data, std::size_t size);
inline std::string cli_sha256(const std::string& text) {
    return cli_sha256(text.data(), text.size());
}
