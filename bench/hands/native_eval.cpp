// Native reference for the seven-card evaluator benchmark: the same scoring (category × 2^20 +
// ranks in nibbles) from per-suit rank masks and tables built once, over the same seeded
// random hands as the script run, so the checksums must agree.
//
//   hands_eval_native <count> <seed>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Scores seven-card hands by table lookup and times it. A card is rank * 4 + suit, and a set of
// ranks is a 13-bit mask, one bit per rank, that indexes the tables. main deals all hands into one
// buffer from the seeded generator first, so dealing is not timed, then runs evaluate_seven over
// them, once untimed and once timed, and prints the sum of the scores modulo 2^32.
constexpr int kMasks = 1 << 13;

struct Tables {
    std::array<std::uint8_t, kMasks> bits{};
    std::array<std::uint8_t, kMasks> high{};
    std::array<std::uint8_t, kMasks> straight{};  // top + 1, 0 = none
    // The highest 1, 2, 3 or 5 ranks of the mask, highest first, one nibble each.
    std::array<std::uint32_t, kMasks> top1{}, top2{}, top3{}, top5{};

    Tables() {
        for (int m = 0; m < kMasks; ++m) {
            int n = 0;
            std::uint32_t p1 = 0, p2 = 0, p3 = 0, p5 = 0;
            int hi = -1;
            // Going from the highest rank down puts the highest in the top nibble: ranks 12, 9 and
            // 3 give p5 = 0xc93.
            for (int r = 12; r >= 0; --r) {
                if (!(m & (1 << r))) continue;
                if (hi < 0) hi = r;
                if (n < 1) p1 = static_cast<std::uint32_t>(r);
                if (n < 2) p2 = p2 * 16 + static_cast<std::uint32_t>(r);
                if (n < 3) p3 = p3 * 16 + static_cast<std::uint32_t>(r);
                if (n < 5) p5 = p5 * 16 + static_cast<std::uint32_t>(r);
                ++n;
            }
            // Fills missing ranks with zero nibbles on the right, so 0xc93 becomes 0xc9300 and the
            // first rank keeps its weight.
            auto pad = [](std::uint32_t packed, int have, int want) {
                for (int i = have; i < want; ++i) packed *= 16;
                return packed;
            };
            bits[m] = static_cast<std::uint8_t>(n);
            high[m] = static_cast<std::uint8_t>(hi < 0 ? 0 : hi);
            int top = -1;
            for (int t = 12; t >= 4 && top < 0; --t) {
                const int run = 0x1f << (t - 4);
                if ((m & run) == run) top = t;
            }
            // The ace (bit 12) also counts below rank 0, so with ranks 0 to 3 it makes the lowest
            // straight, with top 3. It is tried last because any other straight is higher.
            if (top < 0 && (m & 0x100f) == 0x100f) top = 3;
            straight[m] = static_cast<std::uint8_t>(top + 1);
            top1[m] = p1;
            top2[m] = pad(p2, n < 2 ? n : 2, 2);
            top3[m] = pad(p3, n < 3 ? n : 3, 3);
            top5[m] = pad(p5, n < 5 ? n : 5, 5);
        }
    }
};

// Built on the first call, which main makes in its untimed run.
const Tables& tables() {
    static const Tables t;
    return t;
}

// The five rank nibbles take 20 bits, so a higher category outweighs any ranks.
constexpr std::uint32_t kCat = 1u << 20;

std::uint32_t evaluate_seven(const std::int32_t* cards) {
    const Tables& t = tables();
    std::uint32_t s[4] = {0, 0, 0, 0};
    std::uint32_t suits = 0;
    for (int i = 0; i < 7; ++i) {
        s[cards[i] & 3] |= 1u << (cards[i] >> 2);
        suits += 1u << ((cards[i] & 3) * 4);
    }
    // Each nibble of suits counts one suit. Adding 3 sets the nibble's top bit from a count of 5
    // on (5 + 3 = 8), and the largest, 7 + 3 = 10, does not carry over.
    if ((suits + 0x3333) & 0x8888) {
        for (std::uint32_t suit : s) {
            if (t.bits[suit] >= 5) {
                const std::uint32_t st = t.straight[suit];
                // Returning before the tests for four of a kind and full house loses nothing:
                // either needs three cards outside the flush suit, and only two are left.
                return st ? 8 * kCat + (st - 1) * 0x10000 : 5 * kCat + t.top5[suit];
            }
        }
    }
    const std::uint32_t any = s[0] | s[1] | s[2] | s[3];
    const std::uint32_t four = s[0] & s[1] & s[2] & s[3];
    if (four) {
        const std::uint32_t q = t.high[four];
        return 7 * kCat + q * 0x10000 + t.high[any & ~(1u << q)] * 0x1000u;
    }
    const std::uint32_t two =
        (s[0] & s[1]) | (s[0] & s[2]) | (s[0] & s[3]) | (s[1] & s[2]) | (s[1] & s[3]) | (s[2] & s[3]);
    // A rank held in three suits has both suits of one half and at least one of the other.
    const std::uint32_t three = ((s[0] & s[1]) & (s[2] | s[3])) | ((s[2] & s[3]) & (s[0] | s[1]));
    if (three) {
        const std::uint32_t tr = t.high[three];
        // two also contains the ranks held three times, so with triples of 9 and 5 the 9 is
        // removed and the 5 serves as the pair.
        const std::uint32_t pairs = two & ~(1u << tr);
        if (pairs) return 6 * kCat + tr * 0x10000 + t.high[pairs] * 0x1000u;
    }
    if (const std::uint32_t st = t.straight[any]) return 4 * kCat + (st - 1) * 0x10000;
    if (three) {
        const std::uint32_t tr = t.high[three];
        return 3 * kCat + tr * 0x10000 + t.top2[any & ~(1u << tr)] * 0x100u;
    }
    if (two) {
        if (t.bits[two] >= 2) {
            const std::uint32_t hi = t.high[two];
            const std::uint32_t lo = t.high[two & ~(1u << hi)];
            // With three pairs, the lowest stays among the kickers: pairs of 10, 7 and 2 with a
            // single 1 give kicker 2.
            return 2 * kCat + hi * 0x10000 + lo * 0x1000 + t.top1[any & ~((1u << hi) | (1u << lo))] * 0x100u;
        }
        const std::uint32_t p = t.high[two];
        return kCat + p * 0x10000 + t.top3[any & ~(1u << p)] * 0x10u;
    }
    return t.top5[any];
}

struct XorShift {
    std::uint32_t x;
    // A state of zero would stay zero for ever, so seed 0 is replaced by 1.
    explicit XorShift(std::uint32_t seed) : x(seed ? seed : 1) {}
    std::uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <count> <seed>\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (count <= 0) {
        std::fprintf(stderr, "count must be positive\n");
        return 2;
    }
    XorShift rng(seed);
    std::vector<std::uint8_t> hands(static_cast<std::size_t>(count) * 7);
    std::array<std::uint8_t, 52> deck{};
    for (int i = 0; i < 52; ++i) deck[i] = static_cast<std::uint8_t>(i);
    for (long h = 0; h < count; ++h) {
        for (std::uint32_t k = 0; k < 7; ++k) {
            // A partial shuffle: position k swaps with one from k to 51, so a hand has no card
            // twice. The deck is not reset between hands, so each deal depends on all earlier
            // ones.
            const std::uint32_t i = k + rng.next() % (52 - k);
            std::swap(deck[k], deck[i]);
            hands[static_cast<std::size_t>(h) * 7 + k] = deck[k];
        }
    }
    std::int32_t seven[7];
    auto run = [&](long n) {
        std::uint64_t sum = 0;
        for (long h = 0; h < n; ++h) {
            const std::uint8_t* hand = &hands[static_cast<std::size_t>(h) * 7];
            for (int k = 0; k < 7; ++k) seven[k] = hand[k];
            sum = (sum + evaluate_seven(seven)) % 4294967296ull;
        }
        return sum;
    };
    run(count < 200000 ? count : 200000);
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t checksum = run(count);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("eval-native: %ld evaluations in %.0f ms, %.0f per second, checksum %llu\n", count, ms,
                static_cast<double>(count) / (ms / 1000.0), static_cast<unsigned long long>(checksum));
    return 0;
}
