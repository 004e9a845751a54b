#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Values kept by a serial number that only grows, as jobs are numbered when they are handed over:
// found in one step, in a ring of slots that takes no memory for each value once it spans the
// serials kept (from the lowest kept to the highest added).
template <class T> class TBySerial {
public:
    // Null when there is none for `serial`.
    T* Find(std::uint64_t serial) {
        if (serial < FFirst || serial >= FEnd)
            return nullptr;
        std::optional<T>& slot = Slot(serial);
        return slot ? &*slot : nullptr;
    }
    const T* Find(std::uint64_t serial) const { return const_cast<TBySerial&>(*this).Find(serial); }
    // `serial` must be above every serial added before.
    T& Add(std::uint64_t serial, T value) {
        if (FFirst == FEnd)
            FFirst = serial;
        while (serial - FFirst >= FSlots.size())
            Grow();
        FEnd = serial + 1;
        return Slot(serial).emplace(std::move(value));
    }
    void Remove(std::uint64_t serial) {
        if (!Find(serial))
            return;
        Slot(serial).reset();
        while (FFirst < FEnd && !Slot(FFirst))
            ++FFirst;
    }
    // Calls `visit` with each value, in the order of their serials.
    template <class Visit> void ForEach(Visit visit) const {
        for (std::uint64_t serial = FFirst; serial < FEnd; ++serial)
            if (const T* value = Find(serial))
                visit(*value);
    }

private:
    std::optional<T>& Slot(std::uint64_t serial) { return FSlots[serial & (FSlots.size() - 1)]; }
    // Twice the slots, each value moved to its place among them.
    void Grow() {
        std::vector<std::optional<T>> grown(FSlots.empty() ? 16 : 2 * FSlots.size());
        for (std::uint64_t serial = FFirst; serial < FEnd; ++serial)
            grown[serial & (grown.size() - 1)] = std::move(Slot(serial));
        FSlots = std::move(grown);
    }

    std::vector<std::optional<T>> FSlots; // a power of two of them; empty but for the serials kept
    std::uint64_t FFirst = 0;             // the serials kept are in [FFirst, FEnd)
    std::uint64_t FEnd = 0;
};
