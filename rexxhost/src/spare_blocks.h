// spare_blocks.h - a thread's few spare blocks of one kind, for objects that
// are made and dropped by the thousand (the variables of wrapper objects): a
// block dropped is kept for the next one made on the thread.
//
// The record is trivially destructible, so that blocks dropped by other
// thread-local destructors at thread exit can still read it; the first block
// kept sets up the hand-back of the rest at thread exit, after which nothing
// is kept. Sanitizer builds keep none, so that use after free and leaks stay
// visible.
#ifndef REXXHOST_SPARE_BLOCKS_H
#define REXXHOST_SPARE_BLOCKS_H

#include <cstddef>
#include <cstdint>

namespace rexx {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kKeepSpareBlocks = false;
#else
constexpr bool kKeepSpareBlocks = true;
#endif

// One thread-local variable per Tag: the hand-back at thread exit is kept
// per instantiation.
template <class Tag, size_t N>
struct SpareBlocks {
    void *blocks[N];
    uint32_t count;
    bool drainAtExit;   // the exit hand-back is set up
    bool closed;        // the thread is exiting: nothing is kept any more

    // a kept block, or null
    void *take() { return kKeepSpareBlocks && count ? blocks[--count] : nullptr; }
    // whether a block would be kept now
    bool hasRoom() const { return kKeepSpareBlocks && !closed && count < N; }
    // Keeps `p` (or frees it when room ran out since hasRoom()); `free` hands
    // back the blocks still kept when the thread exits.
    void keep(void *p, void (*free)(void *)) {
        if (!hasRoom()) {
            free(p);
            return;
        }
        if (!drainAtExit) {
            drainAtExit = true;
            static thread_local Drain drain{this, free};
            (void)drain;
        }
        blocks[count++] = p;
    }

private:
    struct Drain {
        SpareBlocks *spare;
        void (*free)(void *);
        ~Drain() {
            spare->closed = true;
            while (spare->count) free(spare->blocks[--spare->count]);
        }
    };
};

}  // namespace rexx

#endif
