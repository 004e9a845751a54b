// Values by a growing serial: whatever is added and removed, in whatever order, each is found
// until it is removed, however often the ring wraps and grows.
#include "byserial.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

TEST(BySerial, KeepsWhatAMapKeepsWhileTheRingWrapsAndGrows) {
    for (unsigned seed = 0; seed < 50; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TBySerial<std::string> kept;
        std::map<std::uint64_t, std::string> expected;
        std::uint64_t next = seed; // a first serial above zero too
        // Long enough to wrap many times; how many are kept at once rises and falls.
        for (int step = 0; step < 4000; ++step) {
            const int spread = step < 2000 ? 8 : 80;
            if (expected.empty() || std::uniform_int_distribution<int>(0, spread)(random) > spread / 2) {
                next += std::uniform_int_distribution<std::uint64_t>(1, 3)(random); // serials may be skipped
                kept.Add(next, std::to_string(next));
                expected.emplace(next, std::to_string(next));
            } else {
                auto victim = expected.begin();
                std::advance(victim, std::uniform_int_distribution<std::size_t>(0, expected.size() - 1)(random));
                kept.Remove(victim->first);
                expected.erase(victim);
            }
            for (std::uint64_t serial = next > 200 ? next - 200 : 0; serial <= next + 1; ++serial) {
                const auto found = expected.find(serial);
                const std::string* value = kept.Find(serial);
                ASSERT_EQ(value != nullptr, found != expected.end()) << "serial " << serial << " at step " << step;
                if (value) {
                    ASSERT_EQ(*value, found->second);
                }
            }
        }
        std::vector<std::string> visited;
        kept.ForEach([&](const std::string& value) { visited.push_back(value); });
        std::vector<std::string> inOrder;
        for (const auto& [serial, value] : expected)
            inOrder.push_back(value);
        EXPECT_EQ(visited, inOrder);
    }
}
