#pragma once
// Keeps a read-only file mapping alive when its file shrinks under it. A file that another program
// truncates, or rewrites in place, while we have it mapped loses the pages beyond its new end, and
// touching one raises SIGBUS, which would end the process. While a guard is registered, a
// process-wide SIGBUS handler maps zero pages over the lost part of its range and marks the guard
// damaged; the access then repeats and reads zeros. A SIGBUS anywhere else goes on to the handler
// that was installed before ours, or ends the process as it would have without us.
//
// The ranges sit in a fixed table of kSlots entries that the handler reads without locks; a mapping
// registered while the table is full is not guarded (Register returns false).

#include <cstddef>

class CMappingGuard {
public:
    static constexpr int kSlots = 64;

    CMappingGuard() = default;
    ~CMappingGuard() { Unregister(); }
    CMappingGuard(const CMappingGuard&) = delete;
    CMappingGuard& operator=(const CMappingGuard&) = delete;

    // Guards `bytes` bytes from `base` (the start of a mapping, so page-aligned), in place of any
    // range guarded before; installs the handler on first use. The range must stay mapped until
    // Unregister.
    bool Register(const void* base, std::size_t bytes);
    // Stops guarding; call before the range is unmapped.
    void Unregister();

    // True once lost pages of the range were replaced by zeros.
    bool IsDamaged() const;

private:
    int slot_ = -1;
};
