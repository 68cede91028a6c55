// Runs every fuzz entry point over its seed corpus and over deterministic mutations of it, with
// the same invariant checks as the libFuzzer targets, so the ordinary build exercises them too.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/targets.h"
#include "shared/dos/random.h"

namespace marl::fuzz {
namespace {

using Input = std::vector<std::uint8_t>;

// An upper limit for each target, because the loop also ends after its third failure.
constexpr int kMutationsPerTarget = 3000;
// Fixed, so that a failing input turns up again on the next run. Each Mutator starts from it anew,
// which keeps one target's inputs independent of the tests run before.
constexpr std::uint32_t kSeed = 20240601;

// The seed directories of the targets are relative to this one. Without the variable it is the
// current directory, so the test then has to be started from the source root.
std::filesystem::path source_dir() {
    const char* dir = std::getenv("MARL_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

// Reads the sources in their listed order. A directory that cannot be opened only sets the error
// code and adds nothing, so the tests themselves must insist on a non-empty result.
std::vector<Input> load_seeds(const Target& target) {
    std::vector<Input> seeds;
    for (const SeedSource& source : target.seeds) {
        const std::filesystem::path dir = source_dir() / source.dir;
        std::error_code error;
        // Directory iteration has no defined order, so the paths are gathered and sorted before a
        // file is read.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            if (entry.is_regular_file() && entry.path().string().ends_with(source.suffix)) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());  // the mutations depend on the seed order
        for (const auto& file : files) {
            // Binary mode keeps CR LF pairs and other control bytes as they are on disk. A file
            // that cannot be opened yields an empty input.
            std::ifstream in(file, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return seeds;
}

// An input as C-escaped text, cut after a few hundred bytes, for the failure message.
std::string shown(const Input& input) {
    std::string out;
    for (std::size_t i = 0; i < input.size() && i < 400; ++i) {
        const std::uint8_t b = input[i];
        // The backslash is escaped as well, so a \x in the output is always an escape: a line feed
        // shows as \x0a and a backslash as \x5c.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    if (input.size() > 400) out += "... (" + std::to_string(input.size()) + " bytes)";
    return out;
}

// The mutations libFuzzer's own mutator would try first: bytes changed, inserted, removed,
// repeated, tokens of the format spliced in, and pieces of another seed.
class Mutator {
public:
    // Keeps references to both arguments, which must outlive the mutator.
    Mutator(const Target& target, const std::vector<Input>& seeds)
        : target_(target), seeds_(seeds), random_(kSeed) {}

    // Needs at least one seed, since below(0) gives 0 and that index would not exist. One to four
    // mutations are applied to a copy, and the size limit is enforced only after the last of them.
    Input next() {
        Input input = seeds_[below(seeds_.size())];
        const std::size_t rounds = 1 + below(4);
        for (std::size_t r = 0; r < rounds; ++r) mutate(input);
        if (input.size() > target_.max_input) input.resize(target_.max_input);
        return input;
    }

private:
    std::size_t below(std::size_t n) {
        if (n == 0) return 0;
        // Joins two draws so that the range also covers long inputs. A high part of 2 and a low
        // part of 5 give 2 * 32768 + 5 = 65541, and for n = 100 the result is 41.
        const std::size_t wide = static_cast<std::size_t>(random_.next()) << 15 |
                                 static_cast<std::size_t>(random_.next());
        return wide % n;
    }

    void insert(Input& input, std::size_t at, std::string_view bytes) {
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    }

    void mutate(Input& input) {
        // May equal the size, which means the end of the input. Insertions append there, while the
        // cases that change or repeat existing bytes do nothing.
        const std::size_t at = below(input.size() + 1);
        switch (below(8)) {
            case 0:  // flip a bit
                if (at < input.size()) input[at] ^= static_cast<std::uint8_t>(1u << below(8));
                break;
            case 1:  // set a byte
                if (at < input.size()) input[at] = static_cast<std::uint8_t>(below(256));
                break;
            case 2:  // insert a byte
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<std::uint8_t>(below(256)));
                break;
            case 3: {  // remove a run
                // One to sixteen bytes, limited to what follows the position; at the end of the
                // input this is 0 and nothing is erased.
                const std::size_t n = std::min(input.size() - std::min(at, input.size()), 1 + below(16));
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
            case 4: {  // repeat a run
                if (at >= input.size()) break;
                const std::size_t n = std::min(input.size() - at, 1 + below(64));
                // Copied first because a vector must not be given a range of itself to insert. For
                // "abcd" at position 1 with two bytes, the result is "abcbcd".
                const Input run(input.begin() + static_cast<std::ptrdiff_t>(at),
                                input.begin() + static_cast<std::ptrdiff_t>(at + n));
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
                break;
            }
            // Two of the eight draws lead here, so tokens come up twice as often as any other
            // mutation.
            case 5:
            case 6:  // a token of the format
                if (!target_.tokens.empty()) insert(input, at, target_.tokens[below(target_.tokens.size())]);
                break;
            default: {  // the tail of another seed
                const Input& other = seeds_[below(seeds_.size())];
                const std::size_t from = below(other.size() + 1);
                // Keeps the head up to the position and joins the other seed's tail to it. The
                // other seed may be the same one, and its tail may be empty.
                input.resize(std::min(at, input.size()));
                input.insert(input.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                break;
            }
        }
    }

    const Target& target_;
    const std::vector<Input>& seeds_;
    DosRandom random_;
};

class Replay : public ::testing::TestWithParam<std::string_view> {
protected:
    // The lookup result is dereferenced unchecked, which holds because the parameters are names
    // taken from all_targets().
    const Target& target() const { return *find_target(GetParam()); }
};

// Runs the seeds at full length, without the size limit that the mutator applies. A failing seed
// does not stop the rest.
TEST_P(Replay, SeedCorpusKeepsEveryInvariant) {
    const std::vector<Input> seeds = load_seeds(target());
    ASSERT_FALSE(seeds.empty()) << "no seed inputs for " << target().name << " under "
                                << source_dir();
    for (const Input& seed : seeds) {
        EXPECT_EQ(target().run(seed), "") << "input: " << shown(seed);
    }
}

TEST_P(Replay, MutationsKeepEveryInvariant) {
    const std::vector<Input> seeds = load_seeds(target());
    ASSERT_FALSE(seeds.empty());
    Mutator mutator(target(), seeds);
    int failures = 0;
    // Stops after three failures, since one broken rule tends to fail for many inputs and would
    // flood the log.
    for (int i = 0; i < kMutationsPerTarget && failures < 3; ++i) {
        const Input input = mutator.next();
        const std::string broken = target().run(input);
        if (!broken.empty()) {
            ++failures;
            ADD_FAILURE() << broken << "\ninput: " << shown(input);
        }
    }
}

std::vector<std::string_view> target_names() {
    std::vector<std::string_view> names;
    for (const Target& t : all_targets()) names.push_back(t.name);
    return names;
}

// The target's name becomes part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(target_names()),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace marl::fuzz
