// Filling the memory matrix: the segments of one slice run in parallel on worker threads,
// each worker filling two of its lanes in step so one lane's memory loads overlap the
// other's computing, and all workers meet at each slice boundary before the next slice
// reads blocks the others wrote. Each reference block is asked for from memory as soon as
// its index is known: several positions ahead where the addresses do not depend on the
// data, and where they do, from inside the block function, once the block before it has
// its first word, while the rest of that block is computed.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/secret_memory.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/reference.hpp"

namespace crypto::argon2 {
namespace {

constexpr std::size_t kStackScrubBytes = 16 * 1024;
constexpr std::size_t kInterleave = 2;  // segments one worker fills in step
// How many positions ahead a data-independent segment asks for its reference blocks: a
// block computes in about half a memory latency, so two would just do; four leave room.
constexpr std::uint32_t kAhead = 4;

const Block kZeroBlock{};

// A reusable barrier that is also the start gate: workers wait until open() says how many
// of them there are, which is known only once the threads have started (std::barrier
// wants the count up front).
class SliceBarrier {
 public:
  void open(unsigned participants) {
    std::lock_guard lock(mutex_);
    participants_ = participants;
    changed_.notify_all();
  }

  unsigned waitOpen() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return participants_ != 0; });
    return participants_;
  }

  void arriveAndWait() {
    std::unique_lock lock(mutex_);
    const unsigned long long phase = phase_;
    if (++arrived_ == participants_) {
      arrived_ = 0;
      ++phase_;
      changed_.notify_all();
      return;
    }
    changed_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned participants_ = 0;
  unsigned arrived_ = 0;
  unsigned long long phase_ = 0;
};

// One lane's walk through its segment of the current slice.
struct Segment {
  std::uint32_t pass = 0;
  std::uint32_t slice = 0;
  std::uint32_t lane = 0;
  std::uint32_t index = 0;    // within the segment
  std::uint32_t current = 0;  // within the lane
  bool independent = false;
  std::uint32_t ahead = 0;  // data-independent: positions before this one were asked for
  Block input;      // pass, lane, slice, m', t, type, counter: the address generator's input
  Block addresses;  // 128 pseudo-random values for data-independent addressing
};

struct Filler {
  const Geometry& geometry;
  Block* memory;
  BlockFunctions functions;

  Block* laneBlocks(std::uint32_t lane) const {
    return memory + std::size_t{lane} * geometry.laneLength;
  }

  // The blocks position `position` of the segment may read: the finished slices of the pass
  // (all but the current slice after the first pass), plus, in its own lane, this segment's
  // blocks before the previous one; another lane's last finished block is out while the
  // position is 0.
  ReferenceWindow windowAt(const Segment& s, std::uint32_t position) const {
    const std::uint32_t segment = geometry.segmentLength;
    const std::uint32_t finished =
        s.pass == 0 ? s.slice * segment : geometry.laneLength - segment;
    return {
        .memory = memory,
        .laneLength = geometry.laneLength,
        .lanes = (s.pass == 0 && s.slice == 0) ? 1 : geometry.lanes,
        .lane = s.lane,
        .ownArea = finished + position - 1,
        .otherArea = position == 0 ? finished - 1 : finished,
        .start = (s.pass == 0 || s.slice == kSyncPoints - 1) ? 0 : (s.slice + 1) * segment,
    };
  }

  void nextAddresses(Segment& s, Block& work) const {
    ++s.input.v[6];
    functions.fill(kZeroBlock, s.input, s.addresses, false, work, nullptr);
    functions.fill(kZeroBlock, s.addresses, s.addresses, false, work, nullptr);
  }

  void start(Segment& s, std::uint32_t pass, std::uint32_t slice, std::uint32_t lane,
             Block& work) const {
    s.pass = pass;
    s.slice = slice;
    s.lane = lane;
    s.index = (pass == 0 && slice == 0) ? 2 : 0;  // blocks 0 and 1 come from H0
    s.current = slice * geometry.segmentLength + s.index;
    s.ahead = 0;
    // Argon2id addresses independently of the data in the first half of the first pass.
    s.independent = pass == 0 && slice < kSyncPoints / 2;
    if (s.independent) {
      s.input = Block{};
      s.input.v[0] = pass;
      s.input.v[1] = lane;
      s.input.v[2] = slice;
      s.input.v[3] = geometry.memoryBlocks;
      s.input.v[4] = geometry.passes;
      s.input.v[5] = kTypeArgon2id;
      if (s.index != 0) nextAddresses(s, work);
    }
  }

  std::uint32_t previous(const Segment& s) const {
    return s.current == 0 ? geometry.laneLength - 1 : s.current - 1;
  }

  // The reference block of position `index` of the segment, from its pseudo-random value.
  const Block& referenceAt(const Segment& s, std::uint32_t index,
                           std::uint64_t pseudoRandom) const {
    return PickReference(windowAt(s, index), pseudoRandom);
  }

  // The reference block for the segment's next position; needs the previous block done.
  const Block& reference(Segment& s, Block& work) const {
    std::uint64_t pseudoRandom;
    if (s.independent) {
      if (s.index % kBlockWords == 0) nextAddresses(s, work);
      pseudoRandom = s.addresses.v[s.index % kBlockWords];
    } else {
      pseudoRandom = laneBlocks(s.lane)[previous(s)].v[0];
    }
    return referenceAt(s, s.index, pseudoRandom);
  }

  // A data-independent segment knows the reference blocks of the rest of its address block:
  // those up to kAhead positions on are asked for now, each once.
  void prefetchAhead(Segment& s) const {
    if (!s.independent) return;
    const std::uint32_t end =
        std::min({s.index + kAhead + 1, geometry.segmentLength,
                  (s.index / static_cast<std::uint32_t>(kBlockWords) + 1) *
                      static_cast<std::uint32_t>(kBlockWords)});
    for (std::uint32_t at = std::max(s.ahead, s.index + 1); at < end; ++at) {
      PrefetchBlock(referenceAt(s, at, s.addresses.v[at % kBlockWords]));
    }
    s.ahead = std::max(s.ahead, end);
  }

  // Fills the segment's next block. Where the addresses depend on the data, the block
  // function picks the next position's reference block and asks for it as soon as the new
  // block's first word is known; that block is returned, or null.
  const Block* fillNext(Segment& s, const Block& ref, Block& work) const {
    Block* const blocks = laneBlocks(s.lane);
    const Block* nextRef = nullptr;
    if (s.independent || s.index + 1 == geometry.segmentLength) {
      functions.fill(blocks[previous(s)], ref, blocks[s.current], s.pass != 0, work, nullptr);
    } else {
      const ReferenceWindow nextWindow = windowAt(s, s.index + 1);
      nextRef = functions.prefetching(blocks[previous(s)], ref, blocks[s.current], s.pass != 0,
                                      work, &nextWindow);
    }
    ++s.index;
    ++s.current;
    return nextRef;
  }

  // Fills the segments in step, one block of each in turn, so that a reference block
  // loads from memory while another segment's block is computed.
  void fillInterleaved(std::span<Segment> segments, Block& work) const {
    const std::uint32_t steps = geometry.segmentLength - segments[0].index;
    if (steps == 0) return;
    const Block* refs[kInterleave];
    for (std::size_t k = 0; k < segments.size(); ++k) {
      refs[k] = &reference(segments[k], work);
      PrefetchBlock(*refs[k]);
      prefetchAhead(segments[k]);
    }
    for (std::uint32_t step = 0; step < steps; ++step) {
      for (std::size_t k = 0; k < segments.size(); ++k) {
        const Block* const asked = fillNext(segments[k], *refs[k], work);
        if (step + 1 < steps) {
          if (asked != nullptr) {
            refs[k] = asked;
          } else {
            refs[k] = &reference(segments[k], work);
            PrefetchBlock(*refs[k]);
            prefetchAhead(segments[k]);
          }
        }
      }
    }
  }

  // Worker `worker` of `workers` takes lanes worker, worker + workers, ... of every slice,
  // kInterleave of them at a time.
  void run(unsigned worker, unsigned workers, SliceBarrier& barrier) const {
    Block work;
    Segment segments[kInterleave];
    for (std::uint32_t pass = 0; pass < geometry.passes; ++pass) {
      for (std::uint32_t slice = 0; slice < kSyncPoints; ++slice) {
        std::uint32_t lane = worker;
        while (lane < geometry.lanes) {
          std::size_t count = 0;
          for (; count < kInterleave && lane < geometry.lanes; ++count, lane += workers) {
            start(segments[count], pass, slice, lane, work);
          }
          fillInterleaved(std::span(segments, count), work);
        }
        if (workers > 1) barrier.arriveAndWait();
      }
    }
    base::Wipe(&work, sizeof(work));
    base::Wipe(segments, sizeof(segments));
  }
};

// Overwrites the stack below the caller, where the block functions spilled registers.
[[gnu::noinline]] void scrubStack() {
  unsigned char area[kStackScrubBytes];
  base::Wipe(area, sizeof(area));
}

}  // namespace

base::Result<void> FillMemory(const Geometry& geometry, std::span<Block> memory, BlockImpl impl,
                              unsigned maxThreads) {
  if (memory.size() < geometry.memoryBlocks)
    return base::Fail("argon2id: working memory too small");
  const Filler filler{geometry, memory.data(), BlockFunctionsFor(impl)};
  const unsigned wanted = std::max(1u, std::min(maxThreads, geometry.lanes));

  SliceBarrier barrier;
  std::vector<std::thread> threads;
  try {
    threads.reserve(wanted - 1);
    for (unsigned worker = 1; worker < wanted; ++worker) {
      threads.emplace_back([&filler, &barrier, worker] {
        filler.run(worker, barrier.waitOpen(), barrier);
        scrubStack();
      });
    }
  } catch (const std::exception&) {
    // A thread that cannot be started leaves its lanes to the others.
  }
  const auto workers = static_cast<unsigned>(threads.size() + 1);
  barrier.open(workers);
  filler.run(0, workers, barrier);
  scrubStack();
  for (auto& thread : threads) thread.join();
  return {};
}

}  // namespace crypto::argon2
