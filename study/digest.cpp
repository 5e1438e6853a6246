// SHA-256 through the system's cryptography library.
#include "study/digest.h"

#include <openssl/evp.h>

#include <new>

// Keeps one OpenSSL context per object, which add feeds piece by piece and hex finishes, spells
// out and reopens, so one object can take several digests in turn.
struct digest_sha256::state {
    EVP_MD_CTX* context = nullptr;
};

digest_sha256::digest_sha256() : state_(std::make_unique<state>()) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr ||
        EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

digest_sha256::~digest_sha256() {
    EVP_MD_CTX_free(state_->context);
}

void digest_sha256::add(const void* data, std::size_t size) {
    EVP_DigestUpdate(state_->context, data, size);
}

std::string digest_sha256::hex() {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->context, sum, &size);
    // A finished context takes no more data, so it is initialised again for the next add.
    EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High four bits first: byte 0x3a gives "3a", and SHA-256's 32 bytes give 64 characters.
        text += digits[sum[i] >> 4];
        text += digits[sum[i] & 15];
    }
    return text;
}

std::string digest_sha256_hex(const void* data, std::size_t size) {
    digest_sha256 digest;
    digest.add(data, size);
    return digest.hex();
}
