#include "MappingGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

// A slot is free, being filled or emptied by its owner, or live (read by the handler).
enum : int { kFree = 0, kBusy = 1, kLive = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> bytes{0};
    std::atomic<bool> damaged{false};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads the table without locks");

Slot g_slots[CMappingGuard::kSlots];
// Written once before the handler is installed, read only by it.
struct sigaction g_previous {};
std::uintptr_t g_pageSize = 4096;
std::once_flag g_installed;

// Hands a SIGBUS that is not ours on as if we had never installed a handler.
void Forward(int sig, siginfo_t* info, void* context) {
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler == SIG_IGN) {
        // A fault cannot be ignored (the kernel ends the process); a sent signal was ignored before.
        if (info == nullptr || info->si_code <= 0) return;
    } else if (g_previous.sa_handler != SIG_DFL) {
        g_previous.sa_handler(sig);
        return;
    }
    // Default action: the signal stays blocked until we return, then ends the process. A fault
    // would also repeat on return and end it there.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

// Async-signal-safe: reads atomics, calls mmap, sigaction and raise only.
void OnSigbus(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // Only faults raised by the kernel carry a meaningful address; a signal sent by kill() does not.
    if (info != nullptr && info->si_code > 0) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (Slot& slot : g_slots) {
            if (slot.state.load(std::memory_order_acquire) != kLive) continue;
            const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
            const std::size_t bytes = slot.bytes.load(std::memory_order_relaxed);
            if (address < begin || address - begin >= bytes) continue;
            // Everything from the faulting page to the end of the mapping is given up: a file cut
            // short has lost it all, and one page at a time would fault once per page.
            const std::uintptr_t page = address & ~(g_pageSize - 1);
            const std::uintptr_t end = (begin + bytes + g_pageSize - 1) & ~(g_pageSize - 1);
            void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                               MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (zeros == MAP_FAILED) break;
            slot.damaged.store(true, std::memory_order_release);
            errno = savedErrno;
            return;
        }
    }
    Forward(sig, info, context);
    errno = savedErrno;
}

void InstallHandler() {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) g_pageSize = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

bool CMappingGuard::Register(const void* base, std::size_t bytes) {
    Unregister();
    std::call_once(g_installed, InstallHandler);
    for (int n = 0; n < kSlots; ++n) {
        Slot& slot = g_slots[n];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel)) continue;
        slot.begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_relaxed);
        slot.bytes.store(bytes, std::memory_order_relaxed);
        slot.damaged.store(false, std::memory_order_relaxed);
        slot.state.store(kLive, std::memory_order_release);
        slot_ = n;
        return true;
    }
    return false;
}

void CMappingGuard::Unregister() {
    if (slot_ < 0) return;
    Slot& slot = g_slots[slot_];
    slot.state.store(kBusy, std::memory_order_release);
    slot.begin.store(0, std::memory_order_relaxed);
    slot.bytes.store(0, std::memory_order_relaxed);
    slot.damaged.store(false, std::memory_order_relaxed);
    slot.state.store(kFree, std::memory_order_release);
    slot_ = -1;
}

bool CMappingGuard::IsDamaged() const {
    return slot_ >= 0 && g_slots[slot_].damaged.load(std::memory_order_acquire);
}
