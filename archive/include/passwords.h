#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// A secret's bytes (a password), held once and wiped from memory when dropped: never copied, only
// moved, so that no stray copy outlives it.
class TSecretBytes {
public:
    TSecretBytes() = default;
    explicit TSecretBytes(std::string_view bytes);
    ~TSecretBytes();
    TSecretBytes(TSecretBytes&& other) noexcept;
    TSecretBytes& operator=(TSecretBytes&& other) noexcept;
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;

    std::string_view View() const { return {reinterpret_cast<const char*>(FBytes.get()), FSize}; }
    bool Empty() const { return FSize == 0; }

private:
    void Wipe() noexcept;

    std::unique_ptr<unsigned char[]> FBytes;
    std::size_t FSize = 0;
};

// The passwords tried on encrypted members, in this order. Shared by whoever extracts with them,
// and wiped when the last of them lets go.
using TPasswordList = std::vector<TSecretBytes>;
using TPasswords = std::shared_ptr<const TPasswordList>;

// Wipes `size` bytes at `data` in a way the compiler cannot leave out.
void WipeBytes(void* data, std::size_t size) noexcept;
