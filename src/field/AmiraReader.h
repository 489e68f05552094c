#pragma once
// Reads a binary little-endian AmiraMesh file of a uniform 2-D lattice of float[2] vectors over nt
// time steps. The header (the first 2048 bytes) is checked, the whole file is mapped read-only, and the
// field reads its vectors straight from the mapping for as long as it lives: nothing is copied, so
// opening a large field costs the header read and the mapping.

#include <cstddef>
#include <string>

#include "BasicFileReader.h"
#include "MappingGuard.h"

class CAmiraVectorField2D;

class CAmiraReader : public CBasicFileReader {
public:
    static constexpr std::size_t kHeaderBytes = 2048;
    // The data begins this many bytes after the first character of "# Data section follows":
    // that line and "@1", each ended by a line feed.
    static constexpr std::size_t kDataMarkerToData = 26;

    CAmiraReader() = default;
    CAmiraReader(const CAmiraReader&) = delete;
    CAmiraReader& operator=(const CAmiraReader&) = delete;
    ~CAmiraReader() override;

    // Loads the file into the field. On failure the field is left as it was, and GetError() says why
    // in a sentence that can be shown to the user.
    bool Load(const char* path, CAmiraVectorField2D* field);
    const std::string& GetError() const { return error_; }

    // Ends the mapping and closes the file.
    void Release();

    std::size_t GetFileBytes() const { return mappedBytes_; }
    std::size_t GetDataOffset() const { return dataOffset_; }

    // True when the mapped file was cut short or rewritten in place since it was loaded: it now
    // holds fewer bytes than were mapped, or a read already met a lost page (those read as zeros).
    // The data is then no longer the file's; reading it again gives the file as it is now.
    bool IsDamaged() const;

private:
    bool Fail(int fd, std::string reason);

    int fd_ = -1;
    void* view_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::size_t dataOffset_ = 0;
    std::string error_;
    CMappingGuard guard_;
};
