#pragma once

#include <cstdint>
#include <initializer_list>

// The kinds of directory entry a name scan may return.
enum TFileAttr { ftReadOnly, ftHidden, ftSystem, ftVolumeID, ftDirectory, ftArchive, ftNormal };

// A set of TFileAttr: bit n stands for member n.
class TFileType {
public:
    constexpr TFileType() noexcept = default;
    constexpr TFileType(std::initializer_list<TFileAttr> members) noexcept {
        for (TFileAttr member : members)
            FBits |= Bit(member);
    }

    constexpr bool Contains(TFileAttr member) const noexcept { return (FBits & Bit(member)) != 0; }
    constexpr bool operator==(const TFileType&) const noexcept = default;

private:
    static constexpr std::uint8_t Bit(TFileAttr member) noexcept { return static_cast<std::uint8_t>(1u << member); }

    std::uint8_t FBits = 0;
};
