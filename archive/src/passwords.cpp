/*
 * Keeps secret bytes in a heap buffer of their own and overwrites them before that buffer is
 * freed, while a move hands over the buffer itself and so leaves no second copy behind.
 */
#include "passwords.h"

#include <algorithm>
#include <cstring>
#include <string.h>
#include <utility>

void WipeBytes(void* data, std::size_t size) noexcept {
    // explicit_bzero, unlike a memset just before a free, is not dropped by the optimizer as a
    // dead store.
    if (data != nullptr && size > 0)
        explicit_bzero(data, size);
}

TSecretBytes::TSecretBytes(std::string_view bytes)
    : FBytes(std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(bytes.size(), 1))),
      FSize(bytes.size()) {
    std::memcpy(FBytes.get(), bytes.data(), bytes.size());
}

TSecretBytes::~TSecretBytes() {
    Wipe();
}

TSecretBytes::TSecretBytes(TSecretBytes&& other) noexcept
    : FBytes(std::move(other.FBytes)), FSize(std::exchange(other.FSize, 0)) {}

TSecretBytes& TSecretBytes::operator=(TSecretBytes&& other) noexcept {
    if (this != &other) {
        Wipe();
        FBytes = std::move(other.FBytes);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

void TSecretBytes::Wipe() noexcept {
    if (FBytes)
        WipeBytes(FBytes.get(), FSize);
    FBytes.reset();
    FSize = 0;
}
