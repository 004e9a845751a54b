#include "forwardreader.h"

#include <algorithm>

namespace {

constexpr std::size_t WindowSize = 2 * TForwardReader::MaxLook;

} // namespace

TForwardReader::TForwardReader(const TReadAt& readAt, std::uint64_t begin, std::uint64_t end)
    : FReadAt(readAt), FBegin(std::min(begin, end)), FEnd(end),
      FCapacity(static_cast<std::size_t>(std::min<std::uint64_t>(WindowSize, end - FBegin))) {}

std::span<const unsigned char> TForwardReader::LookUpTo(std::uint64_t offset, std::size_t size) {
    if (offset < FBegin || offset >= FEnd)
        return {};
    size = static_cast<std::size_t>(std::min<std::uint64_t>({size, MaxLook, FEnd - offset}));
    if (offset < FStart || offset - FStart + size > FFilled) {
        if (!FWindow)
            FWindow = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(FCapacity, 1));
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(FCapacity, FEnd - offset));
        FFilled = 0;
        if (!FReadAt(offset, FWindow.get(), wanted))
            return {};
        FStart = offset;
        FFilled = wanted;
    }
    return {FWindow.get() + (offset - FStart), size};
}

std::span<const unsigned char> TForwardReader::Look(std::uint64_t offset, std::size_t size) {
    std::span<const unsigned char> bytes = LookUpTo(offset, size);
    return bytes.size() == size ? bytes : std::span<const unsigned char>();
}
