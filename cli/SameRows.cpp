#include "SameRows.h"

#include "TaskGroup.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

inline __m128i Load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The bits of the LFs among the 64 bytes from p.
inline std::uint64_t LineFeeds(const char* p) {
    const __m128i lf = _mm_set1_epi8('\n');
    const auto mask = [&](const char* q) {
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(q), lf))));
    };
    return mask(p) | (mask(p + 16) << 16) | (mask(p + 32) << 32) | (mask(p + 48) << 48);
}

// How often a thread looks for its slot, spinning (some microseconds), then yielding,
// before it sleeps until the slot is free.
constexpr int kSpins = 200;
constexpr int kYields = 50;

bool Special(char c) {
    return c == '\r' || c == '\0' || c == 26;
}

// Whether the others hold the bytes of text in [from, to) and these hold no CR, NUL or
// Ctrl-Z; firstLf gets the place of the first LF there, and stays as it was without one.
// One pass over the bytes, 64 at a time: the compare, the three bytes that loading would
// not take as they are, and the first LF.
bool CheckBytes(const char* text, const std::vector<const char*>& others, std::size_t from,
                std::size_t to, std::size_t& firstLf) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    const __m128i ctrlZ = _mm_set1_epi8(26);
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i special = _mm_setzero_si128();
    __m128i differ = _mm_setzero_si128();
    bool found = false;
    std::size_t at = from;
    const auto block = [&](bool findLf) {
        // The other texts are read once: fetched past the caches' keeping, so that the
        // cache keeps the first text, which the rows read again.
        for (const char* other : others) {
            _mm_prefetch(other + at + 512, _MM_HINT_NTA);
        }
        __m128i feeds = _mm_setzero_si128();
        for (std::size_t k = 0; k < 64; k += 16) {
            const __m128i bytes = Load(text + at + k);
            special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, cr));
            special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, nul));
            special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, ctrlZ));
            for (const char* other : others) {
                differ = _mm_or_si128(differ, _mm_xor_si128(bytes, Load(other + at + k)));
            }
            if (findLf) {
                feeds = _mm_or_si128(feeds, _mm_cmpeq_epi8(bytes, lf));
            }
        }
        if (findLf && _mm_movemask_epi8(feeds) != 0) {
            firstLf = at + static_cast<std::size_t>(__builtin_ctzll(LineFeeds(text + at)));
            found = true;
        }
    };
    for (; at + 64 <= to && !found; at += 64) {
        block(true);
    }
    for (; at + 64 <= to; at += 64) {
        block(false);
    }
    bool same = true;
    for (; at < to; ++at) {
        if (Special(text[at])) {
            return false;
        }
        for (const char* other : others) {
            same &= other[at] == text[at];
        }
        if (!found && text[at] == '\n') {
            firstLf = at;
            found = true;
        }
    }
    return same && _mm_movemask_epi8(special) == 0 &&
           _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
}

} // namespace

// One stretch's rows as they wait to go out: bytes put together in the buffer, and the
// long lines that go from the text itself between them.
struct CSameRows::SSlot {
    struct SPiece {
        const char* m_pDirect; // the text's own bytes, or null for the buffer's
        std::size_t m_nFrom;   // in the buffer
        std::size_t m_nLength;
    };
    std::atomic<int> m_nFreeFor{0}; // the stretch the slot may take next
    std::atomic<int> m_nReady{-1};  // the stretch whose rows it holds, ready to go out
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_nCapacity = 0;
    std::vector<SPiece> m_pieces;
    bool m_bFailed = false; // memory ran out while the rows were put together
};

CSameRows::CSameRows(const char* text, std::size_t size, std::vector<const char*> others)
    : m_pText(text), m_nSize(size) {
    for (const char* other : others) {
        if (other != text) {
            m_others.push_back(other);
        }
    }
}

CSameRows::~CSameRows() = default;

bool CSameRows::Check(CTaskGroup& group) {
    const std::size_t stretches = Stretches();
    m_firstLf.assign(stretches, m_nSize);
    std::atomic<bool> failed{false};
    // A task checks a few stretches, from the end back, so that the first stretches,
    // which the rows begin with, are the ones still in the cache.
    constexpr std::size_t kPerTask = 8;
    const std::size_t tasks = (stretches + kPerTask - 1) / kPerTask;
    group.Run(static_cast<int>(tasks), [&](int task) {
        const std::size_t first = (tasks - 1 - static_cast<std::size_t>(task)) * kPerTask;
        for (std::size_t k = std::min(stretches, first + kPerTask); k-- > first;) {
            if (failed.load(std::memory_order_relaxed)) {
                return;
            }
            const std::size_t from = k * kStretch;
            const std::size_t to = std::min(m_nSize, from + kStretch);
            if (!CheckBytes(m_pText, m_others, from, to, m_firstLf[k])) {
                failed.store(true, std::memory_order_relaxed);
            }
        }
    });
    return !failed.load();
}

std::size_t CSameRows::StartOf(std::size_t k) const {
    if (k == 0) {
        return 0;
    }
    // A stretch's lines begin after its first LF; an LF that ends the text begins none.
    return m_firstLf[k] < m_nSize ? m_firstLf[k] + 1 : m_nSize;
}

void CSameRows::PutTogether(std::size_t k, SSlot& slot) const {
    slot.m_pieces.clear();
    const std::size_t start = m_starts[k];
    const std::size_t end = m_starts[k + 1];
    if (start >= end) {
        return;
    }
    std::size_t pending = 0; // where the buffer's bytes not yet in a piece begin
    if (slot.m_nCapacity == 0) {
        // Room for the coloured rows of lines of 40 bytes, twice the bytes of the lines.
        slot.m_nCapacity = 3 * kStretch;
        slot.m_buffer.reset(new char[slot.m_nCapacity]);
    }
    // Everything a row reads is held in locals: a store through a char pointer could
    // otherwise be any member, and each row would load them all again.
    char* buffer = slot.m_buffer.get();
    char* out = buffer;
    char* room = buffer + slot.m_nCapacity;
    const char* const text = m_pText;
    const std::size_t headLength = m_nHead;
    const std::size_t endLength = m_nEnd;
    const std::size_t headStores = (headLength + 15) / 16;
    const __m128i head0 = Load(m_head);
    const __m128i head1 = Load(m_head + 16);
    const __m128i head2 = Load(m_head + 32);
    const __m128i head3 = Load(m_head + 48);
    const __m128i tail = Load(m_end);
    const auto store = [](char* to, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    };
    // The head, the line and the end are each copied in steps of 16 bytes, the last of
    // which may run past it into the next (the text may be read 64 bytes past its end,
    // and the buffer keeps room for that).
    const auto row = [&](std::size_t from, std::size_t to) {
        const std::size_t length = to - from;
        const bool direct = length >= kDirect;
        const std::size_t bytes = headLength + (direct ? 0 : length) + endLength + 64;
        if (static_cast<std::size_t>(room - out) < bytes) [[unlikely]] {
            const std::size_t used = static_cast<std::size_t>(out - buffer);
            buffer = Grow(slot, used, bytes);
            out = buffer + used;
            room = buffer + slot.m_nCapacity;
        }
        store(out, head0);
        if (headStores > 1) {
            store(out + 16, head1);
            store(out + 32, head2);
            if (headStores > 3) {
                store(out + 48, head3);
            }
        }
        out += headLength;
        if (direct) [[unlikely]] {
            const auto at = static_cast<std::size_t>(out - buffer);
            slot.m_pieces.push_back({nullptr, pending, at - pending});
            slot.m_pieces.push_back({text + from, 0, length});
            pending = at;
        } else {
            // Most lines are shorter than 48 bytes: three copies without a test.
            store(out, Load(text + from));
            store(out + 16, Load(text + from + 16));
            store(out + 32, Load(text + from + 32));
            for (std::size_t i = 48; i < length; i += 16) {
                store(out + i, Load(text + from + i));
            }
            out += length;
        }
        store(out, tail);
        out += endLength;
    };
    // Every LF before the stretch's own end ends a line of it; past that end the only LF
    // before `end` is the one that ends its last line, however long that line is, so the
    // search stops there and a long line is not read for it.
    const std::size_t limit = std::min(end, (k + 1) * kStretch);
    std::size_t line = start;
    bool past = false;
    for (std::size_t at = start; at < limit && !past; at += 64) {
        for (std::uint64_t feeds = LineFeeds(text + at); feeds != 0; feeds &= feeds - 1) {
            const std::size_t lf = at + static_cast<std::size_t>(__builtin_ctzll(feeds));
            if (lf >= end) {
                past = true;
                break;
            }
            row(line, lf);
            line = lf + 1;
        }
    }
    if (line < end) {
        row(line, text[end - 1] == '\n' ? end - 1 : end);
    }
    const std::size_t used = static_cast<std::size_t>(out - buffer);
    if (used > pending) {
        slot.m_pieces.push_back({nullptr, pending, used - pending});
    }
}

char* CSameRows::Grow(SSlot& slot, std::size_t used, std::size_t bytes) {
    const std::size_t capacity = std::max(2 * slot.m_nCapacity, used + bytes + 4096);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), slot.m_buffer.get(), used);
    slot.m_buffer = std::move(grown);
    slot.m_nCapacity = capacity;
    return slot.m_buffer.get();
}

bool CSameRows::Write(std::string_view head, std::string_view end, CTaskGroup& group,
                      const std::function<void(const std::vector<std::string_view>&)>& write) {
    if (head.size() > 64 || end.size() > 16) {
        return false;
    }
    std::memcpy(m_head, head.data(), head.size());
    m_nHead = head.size();
    std::memcpy(m_end, end.data(), end.size());
    m_nEnd = end.size();

    const std::size_t stretches = Stretches();
    // Each stretch ends where the next one that holds a line starts.
    m_starts.assign(stretches + 1, m_nSize);
    for (std::size_t k = stretches; k-- > 0;) {
        const std::size_t start = StartOf(k);
        m_starts[k] = start < m_nSize ? start : m_starts[k + 1];
    }
    // A thread alone writes each stretch as soon as it is put together, so two slots
    // serve it (each is fresh memory to fault in); threads side by side need four each,
    // or the fastest often waited for a slot while a stretch of another was put together.
    m_nSlots = static_cast<std::size_t>(group.Threads() > 1 ? 4 * group.Threads() : 2);
    m_slots.reset(new SSlot[m_nSlots]);
    for (std::size_t s = 0; s < m_nSlots; ++s) {
        m_slots[s].m_nFreeFor.store(static_cast<int>(s));
    }

    // Nothing is allocated once the threads run but a stretch's own rows (a failure
    // there is told), so that no thread is left waiting for a stretch that never comes.
    m_batch.clear();
    m_batch.reserve(4 * m_nSlots);
    const int count = static_cast<int>(stretches);
    std::atomic<int> next{0};    // the next stretch to take
    std::atomic<int> written{0}; // the stretches written
    std::atomic<bool> writing{false};
    bool failed = false; // under `writing`
    // Whoever finds the next stretch ready writes it and the ready ones after it; a
    // thread that finds another writing leaves it to that one, which looks again once
    // it has stopped.
    const auto writeReady = [&] {
        for (;;) {
            if (writing.exchange(true)) {
                return;
            }
            // The stretches ready go out in one write: a write a stretch cost more than
            // putting the rows together on three threads.
            const int first = written.load();
            int w = first;
            m_batch.clear();
            while (w < count) {
                SSlot& slot = m_slots[static_cast<std::size_t>(w) % m_nSlots];
                if (slot.m_nReady.load() != w) {
                    break;
                }
                failed |= slot.m_bFailed;
                for (const SSlot::SPiece& piece : slot.m_pieces) {
                    m_batch.push_back(piece.m_pDirect
                                          ? std::string_view(piece.m_pDirect, piece.m_nLength)
                                          : std::string_view(slot.m_buffer.get() + piece.m_nFrom,
                                                             piece.m_nLength));
                }
                ++w;
            }
            if (!failed && !m_batch.empty()) {
                write(m_batch);
            }
            for (int k = first; k < w; ++k) {
                SSlot& slot = m_slots[static_cast<std::size_t>(k) % m_nSlots];
                slot.m_nReady.store(-1);
                slot.m_nFreeFor.store(k + static_cast<int>(m_nSlots));
                slot.m_nFreeFor.notify_all();
            }
            written.store(w);
            writing.store(false);
            if (w >= count || m_slots[static_cast<std::size_t>(w) % m_nSlots].m_nReady.load() != w) {
                return;
            }
        }
    };
    // A thread waits only for the slot of a stretch taken before its own, which is being
    // put together or waits to be written: the lowest stretch not yet written always
    // has its slot, so the rows go on even with one thread.
    group.Run(group.Threads(), [&](int) {
        for (;;) {
            const int k = next.fetch_add(1);
            if (k >= count) {
                return;
            }
            SSlot& slot = m_slots[static_cast<std::size_t>(k) % m_nSlots];
            // A slot is mostly free again within microseconds: a sleep and a wake-up would
            // take longer, so the wait spins a little, then gives its CPU to any thread
            // that waits for one (on a busy machine, maybe the one whose stretch is next),
            // and only then sleeps.
            for (int seen = slot.m_nFreeFor.load(), spins = 0; seen != k;
                 seen = slot.m_nFreeFor.load(), ++spins) {
                writeReady();
                if (spins < kSpins) {
                    _mm_pause();
                } else if (spins < kSpins + kYields) {
                    std::this_thread::yield();
                } else {
                    slot.m_nFreeFor.wait(seen);
                }
            }
            try {
                PutTogether(static_cast<std::size_t>(k), slot);
            } catch (const std::bad_alloc&) {
                slot.m_pieces.clear();
                slot.m_bFailed = true;
            }
            slot.m_nReady.store(k);
            writeReady();
        }
    });
    writeReady();
    m_slots.reset();
    return !failed && written.load() == count;
}
